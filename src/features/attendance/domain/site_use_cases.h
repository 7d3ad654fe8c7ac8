/*
 * Forwards site and check-in point requests to their repositories and returns the repositories'
 * own tasks, so results and failures reach the caller unaltered.
 */
#pragma once

#include "features/attendance/domain/site_repository.h"

#include <memory>

namespace vxgo {

class SiteUseCases {
public:
    // The repository must not be null: both methods dereference it without a check.
    explicit SiteUseCases(std::shared_ptr<SiteRepository> repository) : _repository(std::move(repository)) {}
    QCoro::Task<Result<QList<Site>>> getSites() { return _repository->getSites(); }
    QCoro::Task<Result<QList<Site>>> refreshSites() { return _repository->refreshSites(); }

private:
    std::shared_ptr<SiteRepository> _repository;
};

class CheckInPointUseCases {
public:
    // Must not be null either, as getBySite calls straight through it.
    explicit CheckInPointUseCases(std::shared_ptr<CheckInPointRepository> repository)
        : _repository(std::move(repository)) {}
    QCoro::Task<Result<QList<CheckInPoint>>> getBySite(QString siteId) {
        return _repository->getBySite(std::move(siteId));
    }

private:
    std::shared_ptr<CheckInPointRepository> _repository;
};

}  // namespace vxgo
