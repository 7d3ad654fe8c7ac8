#pragma once

#include "core/data/cache_first.h"
#include "features/attendance/data/site_local_datasource.h"
#include "features/attendance/data/site_remote_datasource.h"
#include "features/attendance/domain/site_repository.h"

#include <memory>

namespace vxgo {

// Cache-first sites of the session's tenant.
//
// Background refreshes hold their own references to the data sources, so
// the repository may go away while one runs; the database must outlive them.
class SiteRepositoryImpl : public SiteRepository {
public:
    SiteRepositoryImpl(std::shared_ptr<SiteLocalDatasource> local, std::shared_ptr<SiteRemoteDatasource> remote,
                       QString tenantId);

    // Local errors that are AppExceptions become ServerFailure; database
    // errors reach the caller.
    QCoro::Task<Result<QList<Site>>> getSites() override;
    // Every error becomes a ServerFailure.
    QCoro::Task<Result<QList<Site>>> refreshSites() override;

    // Background refreshes still running (tests, diagnostics).
    int refreshesRunning() const { return _refreshes.running(); }

private:
    std::shared_ptr<SiteLocalDatasource> _local;
    std::shared_ptr<SiteRemoteDatasource> _remote;
    QString _tenantId;
    BackgroundRefreshes _refreshes;
};

// Cache-first check-in points of the session's tenant.
class CheckInPointRepositoryImpl : public CheckInPointRepository {
public:
    CheckInPointRepositoryImpl(std::shared_ptr<CheckInPointLocalDatasource> local,
                               std::shared_ptr<CheckInPointRemoteDatasource> remote, QString tenantId);

    // Every error becomes a ServerFailure.
    QCoro::Task<Result<QList<CheckInPoint>>> getBySite(QString siteId) override;

    int refreshesRunning() const { return _refreshes.running(); }

private:
    std::shared_ptr<CheckInPointLocalDatasource> _local;
    std::shared_ptr<CheckInPointRemoteDatasource> _remote;
    QString _tenantId;
    BackgroundRefreshes _refreshes;
};

}  // namespace vxgo
