#include "features/attendance/data/attendance_tables.h"

namespace vxgo {

namespace {

// Unsynchronised attendance rows are check-ins and check-outs the service has
// not received: a version change must not lose them. The old table is set
// aside, the current one created, and every row not known to be synchronised
// is carried over by the columns both tables share. When the old rows cannot
// be carried (a required column missing from them), the old table is kept
// under another name instead of being dropped.
void carryUnsyncedAttendance(SqlConnection& c, int fromVersion) {
    const std::string table = AttendanceRecordsTable::name;
    if (!c.tableExists(table)) return;
    const std::string old = "attendance_records_migrating";
    // An index travels with a renamed table under its own name; dropped
    // here, the open creates it again on the new table.
    c.executeScript(std::string("DROP INDEX IF EXISTS \"") + AttendanceRecordsTable::historyIndexName + "\"");
    c.executeScript("DROP TABLE IF EXISTS \"" + old + "\"");
    c.executeScript("ALTER TABLE \"" + table + "\" RENAME TO \"" + old + "\"");
    c.executeScript(TableOps<AttendanceRecordsTable>::createSql());

    const QStringList oldColumns = c.columnsOf(old);
    QStringList shared;
    bool complete = true;
    for (const auto& col : AttendanceRecordsTable::columns) {
        const QString name = QString::fromLatin1(col.name);
        if (oldColumns.contains(name))
            shared << QLatin1Char('"') + name + QLatin1Char('"');
        else if (col.required())
            complete = false;
    }
    if (!complete) {
        const std::string kept = "attendance_records_v" + std::to_string(fromVersion) + "_kept";
        c.executeScript("DROP TABLE IF EXISTS \"" + kept + "\"");
        c.executeScript("ALTER TABLE \"" + old + "\" RENAME TO \"" + kept + "\"");
        qCWarning(lcDatabase) << "kept attendance rows of schema" << fromVersion << "in" << kept.c_str();
        return;
    }
    const std::string cols = shared.join(QStringLiteral(", ")).toStdString();
    const std::string unsynced =
        oldColumns.contains(QStringLiteral("is_synced")) ? " WHERE \"is_synced\" IS NOT 1" : "";
    c.execute("INSERT INTO \"" + table + "\" (" + cols + ") SELECT " + cols + " FROM \"" + old + "\"" + unsynced);
    c.executeScript("DROP TABLE \"" + old + "\"");
}

void createHistoryIndex(SqlConnection& c) {
    c.executeScript(std::string("CREATE INDEX IF NOT EXISTS \"") + AttendanceRecordsTable::historyIndexName +
                    "\" ON \"" + AttendanceRecordsTable::name + "\" (\"user_id\", \"check_in_at\")");
}

}  // namespace

std::vector<TableSchema> attendanceTables() {
    TableSchema records = tableSchema<AttendanceRecordsTable>();
    records.upgrade = carryUnsyncedAttendance;
    records.prepare = createHistoryIndex;
    return {cacheTableSchema<SitesTable>(), cacheTableSchema<CheckInPointsTable>(), std::move(records)};
}

}  // namespace vxgo
