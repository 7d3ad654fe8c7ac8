/*
 * Checks what is left of a database file once the program opens it under its current schema. Files
 * of other versions are written table by table through a plain SQLite connection, then queried
 * through the fixture's database, which carries them over. Each file must be in place before the
 * first query reaches it. Where a test needs to see tables the program no longer declares, it
 * calls reopen and looks at the file directly.
 */
#include "core/database/database_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

using namespace vxgo;
using vxgo::test::run;

namespace {

// A file as an earlier (or later) build of the program left it. The
// attendance table of version 3 lacked the face columns.
void writeOldFile(const QString& path, int version, bool attendanceHasTenant = true) {
    // The connection is local, so it is closed on return and the file is complete before the
    // program's database opens it.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // A table the current schema no longer has; it must be gone after the migration, row included.
    db.exec("CREATE TABLE projects_table (id TEXT PRIMARY KEY, name TEXT)");
    db.exec("INSERT INTO projects_table VALUES ('p', 'old')");
    db.exec("CREATE TABLE sites_table (id TEXT PRIMARY KEY, tenant_id TEXT, name TEXT, updated_at INTEGER)");
    db.exec("INSERT INTO sites_table VALUES ('s1', 't1', 'Norte', 1)");
    db.exec("CREATE TABLE check_in_points_table (id TEXT PRIMARY KEY, site_id TEXT)");
    db.exec("INSERT INTO check_in_points_table VALUES ('p1', 's1')");
    // This piece and the matching value below must be switched together: the inserts name no
    // columns, so their values have to match the table's 12 columns with the tenant, or 11
    // without, in order.
    const std::string tenant = attendanceHasTenant ? "tenant_id TEXT NOT NULL, " : "";
    db.exec("CREATE TABLE attendance_records_table (id TEXT NOT NULL PRIMARY KEY, " + tenant +
            "site_id TEXT NOT NULL, check_in_point_id TEXT, user_id TEXT NOT NULL, check_in_at INTEGER NOT NULL, "
            "check_out_at INTEGER, method TEXT NOT NULL, check_in_lat REAL, check_in_lng REAL, remote_id TEXT, "
            "is_synced INTEGER NOT NULL DEFAULT 0)");
    const std::string t = attendanceHasTenant ? "'t1', " : "";
    // The last value is is_synced, and this is the only one of the three rows that has it set.
    db.exec("INSERT INTO attendance_records_table VALUES ('synced', " + t +
            "'s1', NULL, '42', 100, 200, 'gps', 1.5, 2.5, 'srv-1', 1)");
    db.exec("INSERT INTO attendance_records_table VALUES ('open-offline', " + t +
            "'s1', 'p1', '42', 300, NULL, 'qr', NULL, NULL, NULL, 0)");
    // Has a remote id and yet is not synchronised, so a migration that judged by remote_id instead
    // of is_synced would wrongly drop it.
    db.exec("INSERT INTO attendance_records_table VALUES ('closed-offline', " + t +
            "'s1', NULL, '42', 400, 500, 'gps', 19.4, -99.1, 'srv-2', 0)");
    // The outbox as it was before the columns for the last error and the last attempt, so keeping
    // its rows also means adding to the table.
    db.exec("CREATE TABLE outbox_table (id INTEGER PRIMARY KEY AUTOINCREMENT, feature TEXT NOT NULL, "
            "operation TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', "
            "attempts INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)");
    // Each payload names one of the unsynchronised attendance rows by id; an entry kept without
    // its row would point at nothing. The ids are handed out in this order, check_in first.
    db.exec("INSERT INTO outbox_table (feature, operation, payload, created_at) VALUES "
            "('attendance', 'check_in', '{\"record_id\":\"open-offline\"}', 300), "
            "('attendance', 'check_out', '{\"record_id\":\"closed-offline\"}', 500)");
    db.exec("CREATE TABLE work_orders_table (id TEXT NOT NULL PRIMARY KEY, tenant_id TEXT NOT NULL, title TEXT "
            "NOT NULL, site_id TEXT NOT NULL, assigned_to_id TEXT NOT NULL, status TEXT NOT NULL, due_date INTEGER "
            "NOT NULL, notes TEXT, updated_at INTEGER NOT NULL)");
    db.exec("INSERT INTO work_orders_table VALUES ('wo1', 't1', 'Instalar', 's1', '42', 'pending', 1, NULL, 1)");
    db.exec("CREATE TABLE work_order_items_table (id TEXT NOT NULL PRIMARY KEY, work_order_id TEXT NOT NULL, "
            "tenant_id TEXT NOT NULL, description TEXT NOT NULL, quantity INTEGER NOT NULL, status TEXT NOT NULL, "
            "notes TEXT)");
    db.exec("INSERT INTO work_order_items_table VALUES ('i1', 'wo1', 't1', 'Panel', 2, 'pending', NULL)");
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

bool rawTableExists(const QString& path, const char* table) {
    // Opens read-only, SQLiteCpp's default: a missing file throws here instead of being created
    // empty and passing for one without the table.
    SQLite::Database db(path.toStdString());
    return db.tableExists(table);
}

}  // namespace

using Migration = vxgo::test::DatabaseTest;

TEST_F(Migration, OtherVersionsEmptyTheCachesAndKeepWhatTheServiceHasNotSeen) {
    // None of these may equal AppDatabase::schemaVersion, since a file at the current version is
    // left alone and its caches would still be full. Revisit the list when the version is raised.
    for (int version : {3, 4, 6}) {
        SCOPED_TRACE(version);
        // The previous pass left a migrated file at the same path. The database is reopened first,
        // then the file is replaced, and only the query after that meets the new one.
        reopen();
        QFile::remove(dbPath());
        writeOldFile(dbPath(), version);

        EXPECT_EQ(run(db().readSchemaVersion()), AppDatabase::schemaVersion);
        EXPECT_EQ(run(db().sitesTable.count()), 0);
        EXPECT_EQ(run(db().checkInPointsTable.count()), 0);
        EXPECT_EQ(run(db().outboxTable.count()), 2);
        // Work orders and their items are carried over, unlike the sites and check-in points.
        EXPECT_EQ(run(db().workOrdersTable.count()), 1);
        EXPECT_EQ(run(db().workOrderItemsTable.count()), 1);

        // The synchronised record goes; the two the service never received stay,
        // whole, so their outbox entries can still be sent.
        using T = AttendanceRecordsTable;
        // Sorted by id, so closed-offline comes before open-offline whatever order the migration
        // copied them in.
        const auto rows = run(db().attendanceRecordsTable.select(std::nullopt, {T::id.asc()}));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].id, QStringLiteral("closed-offline"));
        EXPECT_EQ(rows[0].remoteId, QStringLiteral("srv-2"));
        EXPECT_EQ(rows[0].checkOutAt->toSecsSinceEpoch(), 500);
        EXPECT_EQ(rows[0].checkInLat, 19.4);
        // The old table had no such column, so the carried row must read as having no answer, not
        // as false.
        EXPECT_FALSE(rows[0].faceVerified.has_value());
        EXPECT_EQ(rows[1].id, QStringLiteral("open-offline"));
        EXPECT_EQ(rows[1].checkInPointId, QStringLiteral("p1"));
        EXPECT_FALSE(rows[1].isSynced);

        // The current schema is in place: the new columns work, the kept
        // outbox's included.
        T::Companion face;
        face.faceVerified = std::optional<bool>(true);
        face.unsentReason = std::optional<QString>(QStringLiteral("Rechazado"));
        run(db().attendanceRecordsTable.update(T::id.equals(QStringLiteral("open-offline")), face));
        OutboxTableCompanion refused;
        refused.lastError = std::optional<QString>(QStringLiteral("Estas horas se superponen"));
        refused.lastAttemptAt = std::optional<QDateTime>(at(600));
        // Matches only the first of the two entries; the second must still have no error
        // afterwards.
        run(db().outboxTable.update(OutboxTable::operation.equals(QStringLiteral("check_in")), refused));
        const auto entries = run(db().outboxTable.select({}, {OutboxTable::id.asc()}));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].lastError, QStringLiteral("Estas horas se superponen"));
        // The creation time comes from the old file and must outlast both the migration and the
        // update.
        EXPECT_EQ(entries[0].createdAt.toSecsSinceEpoch(), 300);
        EXPECT_FALSE(entries[1].lastError.has_value());
        reopen();
        EXPECT_FALSE(rawTableExists(dbPath(), "projects_table"));
        // No table of this name may be left behind once the migration is done.
        EXPECT_FALSE(rawTableExists(dbPath(), "attendance_records_migrating"));
    }
}

TEST_F(Migration, RowsThatCannotBeCarriedAreSetAsideNotDropped) {
    // Without tenant_id these attendance rows lack a value the newer table is keyed to, which sets
    // this case apart from the one above.
    writeOldFile(dbPath(), 2, /*attendanceHasTenant=*/false);
    EXPECT_EQ(run(db().readSchemaVersion()), AppDatabase::schemaVersion);
    EXPECT_EQ(run(db().attendanceRecordsTable.count()), 0);
    reopen();
    ASSERT_TRUE(rawTableExists(dbPath(), "attendance_records_v2_kept"));
    SQLite::Database raw(dbPath().toStdString());
    // All three rows are set aside, the synchronised one too: nothing is sorted out when the rows
    // cannot be carried.
    EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM attendance_records_v2_kept").getInt(), 3);
}

TEST_F(Migration, CurrentVersionIsLeftAlone) {
    run(db().sitesTable.count());  // creates the file at the current version
    SitesTableCompanion s;
    s.id = QStringLiteral("s1");
    s.tenantId = QStringLiteral("t1");
    s.name = QStringLiteral("Norte");
    s.updatedAt = at(1);
    // A cached row is the telling one here, because any run of the migration steps would have
    // emptied this table.
    run(db().sitesTable.insert(s));
    run(db().attendanceRecordsTable.insert(record(QStringLiteral("r"), true)));
    reopen();
    EXPECT_EQ(run(db().sitesTable.count()), 1);
    EXPECT_EQ(run(db().attendanceRecordsTable.count()), 1);
}
