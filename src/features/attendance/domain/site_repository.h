#pragma once

#include "core/error/result.h"
#include "features/attendance/domain/site.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace vxgo {

class SiteRepository {
public:
    virtual ~SiteRepository() = default;
    // The local copy when it has rows (refreshed in the background), else
    // the service's list.
    virtual QCoro::Task<Result<QList<Site>>> getSites() = 0;
    // The service's list, stored as the new local copy.
    virtual QCoro::Task<Result<QList<Site>>> refreshSites() = 0;
};

class CheckInPointRepository {
public:
    virtual ~CheckInPointRepository() = default;
    // The local copy when it has rows (refreshed in the background), else
    // the service's list.
    virtual QCoro::Task<Result<QList<CheckInPoint>>> getBySite(QString siteId) = 0;
};

}  // namespace vxgo
