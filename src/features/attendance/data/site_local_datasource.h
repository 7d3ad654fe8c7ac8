#pragma once

#include "features/attendance/data/attendance_tables.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace vxgo {

class AppDatabase;

// The local copy of the tenant's sites. The database must outlive it.
class SiteLocalDatasource {
public:
    explicit SiteLocalDatasource(AppDatabase& database);

    // In one transaction: the tenant's rows are replaced by `rows` (other
    // tenants' rows stay).
    QCoro::Task<> replaceAll(QString tenantId, QList<SitesTableCompanion> rows);
    // The tenant's rows by name.
    QCoro::Task<QList<SitesTableData>> getAll(QString tenantId);

private:
    AppDatabase& _db;
};

// The local copy of check-in points. Points are only ever added or updated:
// one the service stops sending stays.
class CheckInPointLocalDatasource {
public:
    explicit CheckInPointLocalDatasource(AppDatabase& database);

    QCoro::Task<> upsertAll(QList<CheckInPointsTableCompanion> rows);
    // The tenant's points of the site, by name.
    QCoro::Task<QList<CheckInPointsTableData>> getBySite(QString siteId, QString tenantId);

private:
    AppDatabase& _db;
};

}  // namespace vxgo
