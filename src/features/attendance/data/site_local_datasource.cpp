/*
 * Builds the queries for both local copies and returns the database's own task instead of awaiting
 * it here, so any database error reaches whoever awaits that task.
 */
#include "features/attendance/data/site_local_datasource.h"

#include "core/database/app_database.h"

namespace vxgo {

SiteLocalDatasource::SiteLocalDatasource(AppDatabase& database) : _db(database) {}

QCoro::Task<> SiteLocalDatasource::replaceAll(QString tenantId, QList<SitesTableCompanion> rows) {
    // The lambda owns the tenant id and rows, so it does not depend on the caller's arguments
    // staying alive.
    return _db.transaction([tenantId = std::move(tenantId), rows = std::move(rows)](SqlConnection& c) {
        auto sites = TableOps<SitesTable>{c};
        // Deleting first is what drops sites missing from `rows`; an empty list therefore leaves
        // the tenant with none.
        sites.remove(SitesTable::tenantId.equals(tenantId));
        if (!rows.isEmpty()) sites.upsertAll(rows);
    });
}

QCoro::Task<QList<SitesTableData>> SiteLocalDatasource::getAll(QString tenantId) {
    return _db.table<SitesTable>().select(SitesTable::tenantId.equals(tenantId), {SitesTable::name_.asc()});
}

CheckInPointLocalDatasource::CheckInPointLocalDatasource(AppDatabase& database) : _db(database) {}

QCoro::Task<> CheckInPointLocalDatasource::upsertAll(QList<CheckInPointsTableCompanion> rows) {
    return _db.table<CheckInPointsTable>().upsertAll(std::move(rows));
}

QCoro::Task<QList<CheckInPointsTableData>> CheckInPointLocalDatasource::getBySite(QString siteId, QString tenantId) {
    return _db.table<CheckInPointsTable>().select(
        CheckInPointsTable::tenantId.equals(tenantId) && CheckInPointsTable::siteId.equals(siteId),
        {CheckInPointsTable::name_.asc()});
}

}  // namespace vxgo
