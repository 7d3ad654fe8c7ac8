/*
 * Runs the opening of the local database against files of other schema versions and checks what
 * survives. A case writes an old file by hand, or lets the program create a current one, and the
 * next query through db() brings it to the schema in force. Results are read through the typed
 * tables, or, after reopen(), through a separate raw SQLite connection that sees the file as it
 * lies on disk. The order counts: reopen() comes before the file is deleted, replaced or
 * inspected, and the old file has to be in place before db() is used again. The expected schemas
 * are compared as whole texts, so a change to a table definition or to the order of creation shows
 * up there.
 */
#include "support/database_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

using namespace vxgo;
using vxgo::test::run;

namespace {

// A file as an earlier (or later) build of the program left it. The
// attendance table of version 3 lacked the face columns.
void writeOldFile(const QString& path, int version, bool attendanceHasTenant = true) {
    // The path must be free: an existing file would be opened as it is, and the first CREATE TABLE
    // would throw because its table is already there.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The current schema has no such table, so it shows whether leftovers of old builds are
    // removed.
    db.exec("CREATE TABLE projects_table (id TEXT PRIMARY KEY, name TEXT)");
    db.exec("INSERT INTO projects_table VALUES ('p', 'old')");
    db.exec("CREATE TABLE sites_table (id TEXT PRIMARY KEY, tenant_id TEXT, name TEXT, updated_at INTEGER)");
    db.exec("INSERT INTO sites_table VALUES ('s1', 't1', 'Norte', 1)");
    // Far narrower than the current table, which also wants a tenant, a name, a position and an
    // update time, all NOT NULL. This row could not be copied across as it is.
    db.exec("CREATE TABLE check_in_points_table (id TEXT PRIMARY KEY, site_id TEXT)");
    db.exec("INSERT INTO check_in_points_table VALUES ('p1', 's1')");
    // This fragment and the value fragment below must switch together. The INSERTs name no
    // columns, so the number of values has to match the table: 12 with the tenant, 11 without.
    const std::string tenant = attendanceHasTenant ? "tenant_id TEXT NOT NULL, " : "";
    db.exec("CREATE TABLE attendance_records_table (id TEXT NOT NULL PRIMARY KEY, " + tenant +
            "site_id TEXT NOT NULL, check_in_point_id TEXT, user_id TEXT NOT NULL, check_in_at INTEGER NOT NULL, "
            "check_out_at INTEGER, method TEXT NOT NULL, check_in_lat REAL, check_in_lng REAL, remote_id TEXT, "
            "is_synced INTEGER NOT NULL DEFAULT 0)");
    const std::string t = attendanceHasTenant ? "'t1', " : "";
    // The only record flagged as synchronised (last value 1), and so the one a migration may drop.
    db.exec("INSERT INTO attendance_records_table VALUES ('synced', " + t +
            "'s1', NULL, '42', 100, 200, 'gps', 1.5, 2.5, 'srv-1', 1)");
    // Still open and never answered by the service: no check-out time, no remote id, flag 0. Its
    // id is repeated in the payload of the first outbox entry.
    db.exec("INSERT INTO attendance_records_table VALUES ('open-offline', " + t +
            "'s1', 'p1', '42', 300, NULL, 'qr', NULL, NULL, NULL, 0)");
    // Has a remote id and still carries flag 0. It must be kept, which proves that the flag
    // decides, not the presence of a remote id.
    db.exec("INSERT INTO attendance_records_table VALUES ('closed-offline', " + t +
            "'s1', NULL, '42', 400, 500, 'gps', 19.4, -99.1, 'srv-2', 0)");
    // Lacks last_error and last_attempt_at, which the migration has to add to this table without
    // losing its rows.
    db.exec("CREATE TABLE outbox_table (id INTEGER PRIMARY KEY AUTOINCREMENT, feature TEXT NOT NULL, "
            "operation TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', "
            "attempts INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)");
    // The ids are assigned as 1 for the check-in and 2 for the check-out, so ordering by id later
    // gives them in this order. Status and attempts take their defaults.
    db.exec("INSERT INTO outbox_table (feature, operation, payload, created_at) VALUES "
            "('attendance', 'check_in', '{\"record_id\":\"open-offline\"}', 300), "
            "('attendance', 'check_out', '{\"record_id\":\"closed-offline\"}', 500)");
    // Both work order tables already have the columns of the current schema, so they can be
    // carried over untouched, rows and text included.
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

// Opens read-only, the library's default, so a missing file throws instead of being created empty
// and answering false.
bool rawTableExists(const QString& path, const char* table) {
    SQLite::Database db(path.toStdString());
    return db.tableExists(table);
}

// Every table, column, default, check and index as SQLite keeps them, where
// each one lives in the file, and the file's version and journal.
std::string schemaText(const QString& path) {
    SQLite::Database raw(path.toStdString());
    // Sorting by name makes the text independent of the order of the catalogue's rows; the order
    // of creation still shows in the root pages.
    SQLite::Statement q(raw, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY name");
    std::string schema = "user_version " + raw.execAndGet("PRAGMA user_version").getString() + ", journal_mode " +
                         raw.execAndGet("PRAGMA journal_mode").getString() + "\n";
    // The indexes SQLite makes for a primary key have no SQL, so their lines end after the colon
    // and a space. The expected texts below need that trailing space too.
    while (q.executeStep())
        schema += q.getColumn(0).getString() + " " + q.getColumn(1).getString() + " on " +
                  q.getColumn(2).getString() + " at page " + q.getColumn(3).getString() + ": " +
                  q.getColumn(4).getString() + "\n";
    return schema;
}

// The schema of a new file and of one migrated from version 4, as the
// program wrote them while the core still defined every table (a migrated
// file keeps the old text of the tables it carries: the outbox, with its
// added columns, and the work orders).
const char* const kNewFileSchema = R"(user_version 5, journal_mode wal
table attendance_records_table on attendance_records_table at page 6: CREATE TABLE "attendance_records_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "site_id" TEXT NOT NULL, "check_in_point_id" TEXT, "user_id" TEXT NOT NULL, "check_in_at" INTEGER NOT NULL, "check_out_at" INTEGER, "method" TEXT NOT NULL, "check_in_lat" REAL, "check_in_lng" REAL, "liveness_passed" INTEGER CHECK ("liveness_passed" IN (0, 1)), "face_verified" INTEGER CHECK ("face_verified" IN (0, 1)), "face_match_score" REAL, "remote_id" TEXT, "is_synced" INTEGER NOT NULL DEFAULT 0 CHECK ("is_synced" IN (0, 1)), "unsent_reason" TEXT)
index attendance_records_user_check_in_idx on attendance_records_table at page 14: CREATE INDEX "attendance_records_user_check_in_idx" ON "attendance_records_table" ("user_id", "check_in_at")
table check_in_points_table on check_in_points_table at page 4: CREATE TABLE "check_in_points_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "site_id" TEXT NOT NULL, "name" TEXT NOT NULL, "lat" REAL NOT NULL, "lng" REAL NOT NULL, "radius_meters" INTEGER NOT NULL DEFAULT 50, "updated_at" INTEGER NOT NULL)
table outbox_table on outbox_table at page 12: CREATE TABLE "outbox_table" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "feature" TEXT NOT NULL, "operation" TEXT NOT NULL, "payload" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'pending', "attempts" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, "last_error" TEXT, "last_attempt_at" INTEGER)
table sites_table on sites_table at page 2: CREATE TABLE "sites_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "name" TEXT NOT NULL, "address" TEXT, "geofence_json" TEXT, "face_verification_required" INTEGER NOT NULL DEFAULT 0 CHECK ("face_verification_required" IN (0, 1)), "updated_at" INTEGER NOT NULL)
index sqlite_autoindex_attendance_records_table_1 on attendance_records_table at page 7: 
index sqlite_autoindex_check_in_points_table_1 on check_in_points_table at page 5: 
index sqlite_autoindex_sites_table_1 on sites_table at page 3: 
index sqlite_autoindex_work_order_items_table_1 on work_order_items_table at page 11: 
index sqlite_autoindex_work_orders_table_1 on work_orders_table at page 9: 
table sqlite_sequence on sqlite_sequence at page 13: CREATE TABLE sqlite_sequence(name,seq)
table work_order_items_table on work_order_items_table at page 10: CREATE TABLE "work_order_items_table" ("id" TEXT NOT NULL PRIMARY KEY, "work_order_id" TEXT NOT NULL, "tenant_id" TEXT NOT NULL, "description" TEXT NOT NULL, "quantity" INTEGER NOT NULL, "status" TEXT NOT NULL, "notes" TEXT)
table work_orders_table on work_orders_table at page 8: CREATE TABLE "work_orders_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "title" TEXT NOT NULL, "site_id" TEXT NOT NULL, "assigned_to_id" TEXT NOT NULL, "status" TEXT NOT NULL, "due_date" INTEGER NOT NULL, "notes" TEXT, "updated_at" INTEGER NOT NULL)
)";

// The page numbers tell which tables were rebuilt. writeOldFile fills pages 2 to 9 with projects,
// sites, points and attendance, each with its key index, then 10 to 15 with the outbox,
// sqlite_sequence and the work orders. The latter still sit on 10 to 15 here, while the three
// recreated tables and the attendance index reuse the pages freed below 10.
const char* const kMigratedFromV4Schema = R"(user_version 5, journal_mode wal
table attendance_records_table on attendance_records_table at page 2: CREATE TABLE "attendance_records_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "site_id" TEXT NOT NULL, "check_in_point_id" TEXT, "user_id" TEXT NOT NULL, "check_in_at" INTEGER NOT NULL, "check_out_at" INTEGER, "method" TEXT NOT NULL, "check_in_lat" REAL, "check_in_lng" REAL, "liveness_passed" INTEGER CHECK ("liveness_passed" IN (0, 1)), "face_verified" INTEGER CHECK ("face_verified" IN (0, 1)), "face_match_score" REAL, "remote_id" TEXT, "is_synced" INTEGER NOT NULL DEFAULT 0 CHECK ("is_synced" IN (0, 1)), "unsent_reason" TEXT)
index attendance_records_user_check_in_idx on attendance_records_table at page 9: CREATE INDEX "attendance_records_user_check_in_idx" ON "attendance_records_table" ("user_id", "check_in_at")
table check_in_points_table on check_in_points_table at page 7: CREATE TABLE "check_in_points_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "site_id" TEXT NOT NULL, "name" TEXT NOT NULL, "lat" REAL NOT NULL, "lng" REAL NOT NULL, "radius_meters" INTEGER NOT NULL DEFAULT 50, "updated_at" INTEGER NOT NULL)
table outbox_table on outbox_table at page 10: CREATE TABLE outbox_table (id INTEGER PRIMARY KEY AUTOINCREMENT, feature TEXT NOT NULL, operation TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "last_error" TEXT, "last_attempt_at" INTEGER)
table sites_table on sites_table at page 5: CREATE TABLE "sites_table" ("id" TEXT NOT NULL PRIMARY KEY, "tenant_id" TEXT NOT NULL, "name" TEXT NOT NULL, "address" TEXT, "geofence_json" TEXT, "face_verification_required" INTEGER NOT NULL DEFAULT 0 CHECK ("face_verification_required" IN (0, 1)), "updated_at" INTEGER NOT NULL)
index sqlite_autoindex_attendance_records_table_1 on attendance_records_table at page 4: 
index sqlite_autoindex_check_in_points_table_1 on check_in_points_table at page 8: 
index sqlite_autoindex_sites_table_1 on sites_table at page 6: 
index sqlite_autoindex_work_order_items_table_1 on work_order_items_table at page 15: 
index sqlite_autoindex_work_orders_table_1 on work_orders_table at page 13: 
table sqlite_sequence on sqlite_sequence at page 11: CREATE TABLE sqlite_sequence(name,seq)
table work_order_items_table on work_order_items_table at page 14: CREATE TABLE work_order_items_table (id TEXT NOT NULL PRIMARY KEY, work_order_id TEXT NOT NULL, tenant_id TEXT NOT NULL, description TEXT NOT NULL, quantity INTEGER NOT NULL, status TEXT NOT NULL, notes TEXT)
table work_orders_table on work_orders_table at page 12: CREATE TABLE work_orders_table (id TEXT NOT NULL PRIMARY KEY, tenant_id TEXT NOT NULL, title TEXT NOT NULL, site_id TEXT NOT NULL, assigned_to_id TEXT NOT NULL, status TEXT NOT NULL, due_date INTEGER NOT NULL, notes TEXT, updated_at INTEGER NOT NULL)
)";

}  // namespace

using Migration = vxgo::test::DatabaseTest;

// The current version is 5, so 3 and 4 are upgrades and 6 is a file from a later build; all three
// must end the same way.
TEST_F(Migration, OtherVersionsEmptyTheCachesAndKeepWhatTheServiceHasNotSeen) {
    for (int version : {3, 4, 6}) {
        SCOPED_TRACE(version);
        // Lets go of the previous round's database before its file is deleted, so that the next
        // use of db() opens the file written here.
        reopen();
        QFile::remove(dbPath());
        writeOldFile(dbPath(), version);

        EXPECT_EQ(run(db().readSchemaVersion()), AppDatabase::schemaVersion);
        // The old file held one site and one point. Both tables are refilled from the service, so
        // they start empty rather than being converted.
        EXPECT_EQ(run(db().table<SitesTable>().count()), 0);
        EXPECT_EQ(run(db().table<CheckInPointsTable>().count()), 0);
        EXPECT_EQ(run(db().outboxTable.count()), 2);
        EXPECT_EQ(run(db().table<WorkOrdersTable>().count()), 1);
        EXPECT_EQ(run(db().table<WorkOrderItemsTable>().count()), 1);

        // The synchronised record goes; the two the service never received stay,
        // whole, so their outbox entries can still be sent.
        using T = AttendanceRecordsTable;
        // Sorted by id, "closed-offline" comes before "open-offline", which fixes the indexes used
        // below. The size is asserted because a shorter list would be read past its end.
        const auto rows = run(db().table<AttendanceRecordsTable>().select(std::nullopt, {T::id.asc()}));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].id, QStringLiteral("closed-offline"));
        EXPECT_EQ(rows[0].remoteId, QStringLiteral("srv-2"));
        EXPECT_EQ(rows[0].checkOutAt->toSecsSinceEpoch(), 500);
        // Exact comparison is fine here: SQLite stores a REAL as an 8-byte double, so 19.4 comes
        // back bit for bit.
        EXPECT_EQ(rows[0].checkInLat, 19.4);
        // The old table had no face columns, so the result must be unknown (null), not a failed
        // verification (false).
        EXPECT_FALSE(rows[0].faceVerified.has_value());
        EXPECT_EQ(rows[1].id, QStringLiteral("open-offline"));
        EXPECT_EQ(rows[1].checkInPointId, QStringLiteral("p1"));
        EXPECT_FALSE(rows[1].isSynced);

        // The current schema is in place: the new columns work, the kept
        // outbox's included.
        T::Companion face;
        // Neither column existed in the old attendance table, so this update fails unless the
        // table was really rebuilt with the new definition.
        face.faceVerified = std::optional<bool>(true);
        face.unsentReason = std::optional<QString>(QStringLiteral("Rechazado"));
        run(db().table<AttendanceRecordsTable>().update(T::id.equals(QStringLiteral("open-offline")), face));
        OutboxTableCompanion refused;
        refused.lastError = std::optional<QString>(QStringLiteral("Estas horas se superponen"));
        refused.lastAttemptAt = std::optional<QDateTime>(at(600));
        // Matches only the first entry; the check-out entry is left alone and serves as the
        // counterexample below.
        run(db().outboxTable.update(OutboxTable::operation.equals(QStringLiteral("check_in")), refused));
        const auto entries = run(db().outboxTable.select({}, {OutboxTable::id.asc()}));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].lastError, QStringLiteral("Estas horas se superponen"));
        // The original creation time, 300, survives both the migration and the update that
        // recorded an attempt at 600.
        EXPECT_EQ(entries[0].createdAt.toSecsSinceEpoch(), 300);
        EXPECT_FALSE(entries[1].lastError.has_value());
        reopen();
        EXPECT_FALSE(rawTableExists(dbPath(), "projects_table"));
        EXPECT_FALSE(rawTableExists(dbPath(), "attendance_records_migrating"));
    }
}

// The current attendance table demands a tenant for every record, and these rows have none to
// give. They are moved to a table named after the old version instead of being lost.
TEST_F(Migration, RowsThatCannotBeCarriedAreSetAsideNotDropped) {
    writeOldFile(dbPath(), 2, /*attendanceHasTenant=*/false);
    EXPECT_EQ(run(db().readSchemaVersion()), AppDatabase::schemaVersion);
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().count()), 0);
    reopen();
    // Asserted, since counting the rows of a missing table would throw.
    ASSERT_TRUE(rawTableExists(dbPath(), "attendance_records_v2_kept"));
    SQLite::Database raw(dbPath().toStdString());
    // All three rows are here, the synchronised one included: without a tenant nothing is sorted
    // by its flag.
    EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM attendance_records_v2_kept").getInt(), 3);
}

// The counterpart of the tests above: a site row is exactly what a migration would throw away, so
// finding it again proves that none ran.
TEST_F(Migration, CurrentVersionIsLeftAlone) {
    run(db().table<SitesTable>().count());  // creates the file at the current version
    // Address, geofence and the face setting stay unset; the first two may be null and the last
    // has a default of 0.
    SitesTableCompanion s;
    s.id = QStringLiteral("s1");
    s.tenantId = QStringLiteral("t1");
    s.name = QStringLiteral("Norte");
    s.updatedAt = at(1);
    run(db().table<SitesTable>().insert(s));
    run(db().table<AttendanceRecordsTable>().insert(record(QStringLiteral("r"), true)));
    // Without this the counts would come from the database already open, and the version check
    // made on opening would not be tested a second time.
    reopen();
    EXPECT_EQ(run(db().table<SitesTable>().count()), 1);
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().count()), 1);
}

// Earlier builds and this one write the same file: the same tables, columns,
// defaults, checks and index, created and migrated in the same order (the
// page where each one lives shows the order), so either reads the other's
// file unchanged.
TEST_F(Migration, NewAndMigratedFilesHaveTheSchemaOfEveryEarlierBuild) {
    run(db().outboxTable.count());  // creates the file
    reopen();
    EXPECT_EQ(schemaText(dbPath()), kNewFileSchema);

    // The raw connection in schemaText has closed on its return and reopen() has let go of the
    // other, so the file can be replaced.
    QFile::remove(dbPath());
    writeOldFile(dbPath(), 4);
    // Any query would do; the first one opens the file and migrates it. That also turns on the
    // write-ahead journal, which writeOldFile never sets.
    run(db().outboxTable.count());
    reopen();
    EXPECT_EQ(schemaText(dbPath()), kMigratedFromV4Schema);
}
