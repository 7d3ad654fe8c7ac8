/*
 * Drives the app's SQLite layer on a fixture's database file and checks the results: schema,
 * defaults, durability, permissions, query plans, transactions and shutdown. Asynchronous calls go
 * through run(), which waits for the answer and lets its exception out, so one step is over before
 * the next begins. Where the layer's own answer would prove too little, a test looks from outside,
 * with a second SQLite connection, the file's permissions or a VFS that counts log syncs. The
 * first statement is what opens the file, so tests prepare the file, directory or umask before it,
 * and call reopen() to close the connection before handling the file themselves.
 */
#include "app/database_schema.h"
#include "core/database/status_report.h"
#include "core/platform/documents_dir.h"
#include "support/database_fixture.h"

#include <QFile>

#include <sys/stat.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <atomic>

using namespace vxgo;
using vxgo::test::run;

namespace {

struct ColumnInfo {
    std::string name, type;
    bool notNull;
    std::optional<std::string> defaultValue;
    bool pk;
    bool operator==(const ColumnInfo&) const = default;
};

std::vector<ColumnInfo> columnsOf(SQLite::Database& db, const std::string& table) {
    std::vector<ColumnInfo> out;
    SQLite::Statement q(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    q.bind(1, table);
    while (q.executeStep()) {
        std::optional<std::string> dflt;
        // NULL must be caught before getString(), which would turn it into an empty string and
        // hide that there is no default.
        if (!q.getColumn(3).isNull()) dflt = q.getColumn(3).getString();
        // pk is the column's place in the primary key counted from 1, and 0 outside it, so
        // comparing with 1 suits single-column keys.
        out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt() == 1,
                       dflt, q.getColumn(4).getInt() == 1});
    }
    return out;
}

}  // namespace

using DatabaseLayer = vxgo::test::DatabaseTest;

TEST_F(DatabaseLayer, NewFileGetsTheSixTablesAndTheCurrentVersion) {
    // As the first statement, this read creates the file and its tables.
    EXPECT_EQ(run(db().readSchemaVersion()), AppDatabase::schemaVersion);
    reopen();

    // SQLiteCpp opens read-only unless told otherwise, so a file the layer had not written would
    // throw here rather than be created empty.
    SQLite::Database raw(dbPath().toStdString());
    using C = ColumnInfo;
    const auto none = std::nullopt;
    // The whole table is compared, so an added, dropped or reordered column fails here. The larger
    // tables below are checked by size and by selected columns.
    EXPECT_EQ(columnsOf(raw, "outbox_table"),
              (std::vector<C>{{"id", "INTEGER", true, none, true},
                              {"feature", "TEXT", true, none, false},
                              {"operation", "TEXT", true, none, false},
                              {"payload", "TEXT", true, none, false},
                              {"status", "TEXT", true, "'pending'", false},
                              {"attempts", "INTEGER", true, "0", false},
                              {"created_at", "INTEGER", true, none, false},
                              {"last_error", "TEXT", false, none, false},
                              {"last_attempt_at", "INTEGER", false, none, false}}));
    EXPECT_EQ(columnsOf(raw, "check_in_points_table").at(6), (C{"radius_meters", "INTEGER", true, "50", false}));
    const auto attendance = columnsOf(raw, "attendance_records_table");
    // An ASSERT, as at(15) below would throw on a shorter list.
    ASSERT_EQ(attendance.size(), 16u);
    EXPECT_EQ(attendance.at(3), (C{"check_in_point_id", "TEXT", false, none, false}));
    EXPECT_EQ(attendance.at(14), (C{"is_synced", "INTEGER", true, "0", false}));
    EXPECT_EQ(attendance.at(15), (C{"unsent_reason", "TEXT", false, none, false}));
    EXPECT_EQ(columnsOf(raw, "sites_table").size(), 7u);
    EXPECT_EQ(columnsOf(raw, "work_orders_table").size(), 9u);
    EXPECT_EQ(columnsOf(raw, "work_order_items_table").size(), 7u);

    SQLite::Statement seq(raw, "SELECT sql FROM sqlite_master WHERE name = 'outbox_table'");
    ASSERT_TRUE(seq.executeStep());
    EXPECT_NE(seq.getColumn(0).getString().find("AUTOINCREMENT"), std::string::npos);
}

namespace {

// A default VFS that counts the syncs of write-ahead logs, forwarding every
// call to the real one: a commit is safe from a power cut only once its log
// is on the disk.
class WalSyncCounter {
public:
    // Static because the file callbacks receive just a sqlite3_file and have no way to the counter
    // object. It is never reset, so tests compare the values before and after a step. Atomic, so
    // that a sync made on another thread is counted properly.
    static inline std::atomic<int> walSyncs{0};

    // Starts from a copy of the default VFS, so deleting, access checks, time and the rest stay as
    // they are, and replaces just what is needed to wrap opened files.
    WalSyncCounter() {
        _real = sqlite3_vfs_find(nullptr);
        _vfs = *_real;
        _vfs.zName = "vxgo-wal-sync-counter";
        // SQLite allocates this many bytes for each file it opens. The wrapper comes first and the
        // real VFS's own file structure right after it, so both sizes are needed: with a 24-byte
        // File, 24 plus the real size.
        _vfs.szOsFile = int(sizeof(File)) + _real->szOsFile;
        _vfs.pAppData = this;
        _vfs.xOpen = &open;
        // The 1 makes it the default, so connections that name no VFS pass through it. Those
        // already open keep the VFS they were opened with.
        sqlite3_vfs_register(&_vfs, 1);
    }
    // SQLite holds the address of _vfs, so every connection opened through it must be closed by
    // now. Registering the real VFS again does not duplicate it; it makes it the default once
    // more.
    ~WalSyncCounter() {
        sqlite3_vfs_unregister(&_vfs);
        sqlite3_vfs_register(_real, 1);
    }

private:
    // SQLite sees this memory as a plain sqlite3_file, so base has to stay the first member for
    // the casts back to File to hold.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool wal;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        auto* self = static_cast<WalSyncCounter*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        // One File further on is the first byte behind the wrapper, where the extra szOsFile bytes
        // begin.
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite sets this flag when it opens a write-ahead log, so syncs of the main database
        // file are left out of the count.
        file->wal = flags & SQLITE_OPEN_WAL;
        // The real VFS must get itself as first argument, not the copy, whose pAppData now points
        // to this object.
        const int rc = self->_real->xOpen(self->_real, name, file->real, flags, outFlags);
        // SQLite calls xClose after an open, even a failed one, if pMethods is set. Null is
        // therefore passed on as null: otherwise a file the real VFS never opened would be closed
        // through a missing table.
        file->base.pMethods = file->real->pMethods ? methods(file->real->pMethods) : nullptr;
        return rc;
    }

    // Builds the table at the first call and shares it among all wrapped files. This works because
    // each callback looks up the real methods of the file it is given and keeps nothing from
    // realMethods.
    static const sqlite3_io_methods* methods(const sqlite3_io_methods* realMethods) {
        static sqlite3_io_methods m = [&] {
            sqlite3_io_methods x{};
            // The version tells SQLite which entries it may call: 2 adds the xShm group, 3 adds
            // xFetch and xUnfetch. Claiming no more than the real table has, and no more than 3,
            // keeps it from calling an entry that is absent.
            x.iVersion = std::min(realMethods->iVersion, 3);
            x.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
            x.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); };
            x.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), b, n, o); };
            x.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); };
            x.xSync = [](sqlite3_file* f, int flags) {
                // Counted before forwarding, so a sync counts even if the real one then reports an
                // error.
                if (reinterpret_cast<File*>(f)->wal) ++walSyncs;
                return real(f)->pMethods->xSync(real(f), flags);
            };
            x.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); };
            x.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            x.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            x.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
            x.xFileControl = [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
            x.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
            x.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            x.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) { return real(f)->pMethods->xShmMap(real(f), r, s, e, p); };
            x.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
            x.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            x.xShmUnmap = [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
            x.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
            x.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
            return x;
        }();
        return &m;
    }

    // Belongs to SQLite and is never freed here.
    sqlite3_vfs* _real = nullptr;
    // Registered by address, so it must stay in place until the destructor has unregistered it.
    sqlite3_vfs _vfs{};
};

}  // namespace

// A committed write must survive a power cut: its log reaches the disk
// before the commit returns, at every commit (with synchronous=NORMAL the
// log is synced only at checkpoints and the latest commits are lost).
TEST_F(DatabaseLayer, CommittedWritesAreDurableAcrossAPowerCut) {
    // Must exist before the first statement, since the connection takes the default VFS at the
    // moment it opens.
    WalSyncCounter counter;
    run(db().outboxTable.insert(outbox()));  // opens the file
    for (int i = 0; i < 3; ++i) {
        // Read after the opening insert, so syncs made while creating the file and its tables
        // cannot pass for those of the commit.
        const int before = WalSyncCounter::walSyncs;
        run(db().outboxTable.insert(outbox()));
        // At least one sync is asked for, not an exact number, as SQLite may sync a log more than
        // once for a commit.
        EXPECT_GT(WalSyncCounter::walSyncs - before, 0) << "commit " << i;
    }
    const int before = WalSyncCounter::walSyncs;
    // Two inserts share one commit here, so one sync is enough.
    run(db().transaction([](SqlConnection& c) {
        TableOps<AttendanceRecordsTable>{c}.insert(DatabaseTest::record(QStringLiteral("r1")));
        TableOps<OutboxTable>{c}.insert(DatabaseTest::outbox());
    }));
    EXPECT_GT(WalSyncCounter::walSyncs - before, 0) << "a transaction";
    reopen();  // closed before the counter goes
}

// The file holds the worker's location history.
TEST_F(DatabaseLayer, TheFileIsReadableByItsOwnerOnly) {
    // Under 022 a file created with SQLite's usual 0644 keeps its read bits for group and others.
    // The umask belongs to the whole process, hence the restoring right after the insert.
    const mode_t before = ::umask(022);  // the usual default, which would leave it world-readable
    run(db().outboxTable.insert(outbox()));
    ::umask(before);
    // The log is checked while the connection is still open, as SQLite normally deletes it at the
    // last close. It holds the same rows as the main file until a checkpoint.
    for (const char* suffix : {"", "-wal"}) {
        SCOPED_TRACE(suffix);
        const QFileDevice::Permissions p = QFile::permissions(dbPath() + QLatin1String(suffix));
        EXPECT_EQ(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                  QFileDevice::Permissions{});
        EXPECT_TRUE(p & QFileDevice::ReadOwner);
    }

    // A file an older build left readable by others is tightened.
    reopen();
    // Done while the connection is closed, so the count below is what opens the loosened file. Its
    // 1 also shows that the row was kept.
    QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_EQ(run(db().outboxTable.count()), 1);
    EXPECT_FALSE(QFile::permissions(dbPath()) & QFileDevice::ReadOther);
}

// The history read goes through an index on the worker and the check-in
// time, created at open without touching the schema version, also on a
// migrated file.
TEST_F(DatabaseLayer, TheHistoryReadUsesItsIndex) {
    // 0 stands for no file at all, so the layer creates one; 3 for a file built by hand with the
    // older table.
    for (int version : {0, 3}) {
        SCOPED_TRACE(version);
        reopen();
        // The -wal and -shm files go too, as a log left by the previous round does not belong to
        // the next database.
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath() + QLatin1String(suffix));
        if (version) {
            // The table has twelve columns here against sixteen in a new file. This connection
            // ends with the block, before the layer opens the file.
            SQLite::Database old(dbPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            old.exec("CREATE TABLE attendance_records_table (id TEXT NOT NULL PRIMARY KEY, tenant_id TEXT NOT NULL, "
                     "site_id TEXT NOT NULL, check_in_point_id TEXT, user_id TEXT NOT NULL, check_in_at INTEGER NOT "
                     "NULL, check_out_at INTEGER, method TEXT NOT NULL, check_in_lat REAL, check_in_lng REAL, "
                     "remote_id TEXT, is_synced INTEGER NOT NULL DEFAULT 0)");
            // Left alone, user_version would be 0, just as in an empty file.
            old.exec("PRAGMA user_version = 3");
        }
        // This first statement creates or migrates the file, so the plan below is made on the
        // finished schema.
        EXPECT_EQ(run(db().readSchemaVersion()), AppDatabase::schemaVersion);
        using T = AttendanceRecordsTable;
        // One fixed worker and a range of times: an index on worker and then time can find these
        // rows and also deliver them in time order.
        const Predicate history = T::userId.equals(QStringLiteral("42")) && T::checkInAt.atLeast(at(1)) &&
                                  T::checkInAt.atMost(at(2));
        const QString plan = run(db().transaction([history](SqlConnection& c) {
            QString text;
            // The predicate's SQL carries placeholders and its values travel separately in args.
            // The readable part of a plan row is its last column, hence row.back().
            for (const auto& row : c.query("EXPLAIN QUERY PLAN SELECT * FROM \"attendance_records_table\" WHERE " +
                                               history.sql + " ORDER BY \"check_in_at\" DESC LIMIT 200",
                                           history.args))
                text += std::get<QString>(row.back()) + QLatin1Char('\n');
            return text;
        }));
        EXPECT_TRUE(plan.contains(QLatin1String(AttendanceRecordsTable::historyIndexName))) << plan.toStdString();
        // SQLite reports a temporary B-tree when it has to sort by itself. Its absence shows that
        // ORDER BY is served by the index, so LIMIT 200 can stop early.
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << "no sort: " << plan.toStdString();
    }
}

TEST_F(DatabaseLayer, InsertAppliesDefaultsAndRefusesMissingOrInvalidValues) {
    const qint64 id = run(db().outboxTable.insert(outbox()));
    const auto row = run(db().outboxTable.getSingle(OutboxTable::id.equals(id)));
    EXPECT_EQ(row.status, QStringLiteral("pending"));
    EXPECT_EQ(row.attempts, 0);

    // radiusMeters is left unset, and the row must read back the column's default of 50.
    CheckInPointsTableCompanion point;
    point.id = QStringLiteral("p1");
    point.tenantId = QStringLiteral("t1");
    point.siteId = QStringLiteral("s1");
    point.name = QStringLiteral("Puerta");
    point.lat = 19.4;
    point.lng = -99.1;
    point.updatedAt = at(1'700'000'000);
    run(db().table<CheckInPointsTable>().insert(point));
    EXPECT_EQ(run(db().table<CheckInPointsTable>().getSingle(CheckInPointsTable::id.equals(QStringLiteral("p1")))).radiusMeters,
              50);

    // A required column missing: refused before SQLite, nothing written.
    auto missing = record(QStringLiteral("r1"));
    // absent() differs from a present value: the column is left out of the insert, and the message
    // must then name it.
    missing.siteId = Value<QString>::absent();
    try {
        run(db().table<AttendanceRecordsTable>().insert(missing));
        FAIL() << "insert without site_id was accepted";
    } catch (const DatabaseException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("site_id"))) << e.message().toStdString();
    }
    // Booleans admit only 0 and 1.
    EXPECT_THROW(run(db().transaction([](SqlConnection& c) {
                     // Plain SQL goes past the typed columns, whose bool could not carry a 2, so
                     // the table itself has to refuse the value.
                     c.execute("INSERT INTO sites_table (id, tenant_id, name, face_verification_required, "
                               "updated_at) VALUES ('s', 't', 'n', 2, 0)");
                 })),
                 DatabaseException);
    // A duplicate primary key fails.
    run(db().table<AttendanceRecordsTable>().insert(record(QStringLiteral("r2"))));
    EXPECT_THROW(run(db().table<AttendanceRecordsTable>().insert(record(QStringLiteral("r2")))), DatabaseException);
    // Just r2 is there: neither the insert without a site nor the duplicate left a row.
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().count()), 1);
    EXPECT_EQ(run(db().table<SitesTable>().count()), 0);
}

TEST_F(DatabaseLayer, DateTimesAreWholeSecondsReadBackAsLocalTime) {
    auto r = record(QStringLiteral("r1"));
    // The 456 milliseconds must be dropped, not rounded: 1'700'000'123'456 is stored as
    // 1'700'000'123 seconds. The check-out lies 3600 seconds later, at 1'700'003'723.
    const QDateTime withMs = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);
    r.checkInAt = withMs;
    r.checkOutAt = std::optional<QDateTime>(withMs.addSecs(3600));
    run(db().table<AttendanceRecordsTable>().insert(r));
    const auto row = run(db().table<AttendanceRecordsTable>().getSingle(AttendanceRecordsTable::id.equals(QStringLiteral("r1"))));
    EXPECT_EQ(row.checkInAt.toMSecsSinceEpoch(), 1'700'000'123'000);
    // Written in UTC, read back as local time. The comparisons use epoch values, so the machine's
    // time zone does not matter.
    EXPECT_EQ(row.checkInAt.timeSpec(), Qt::LocalTime);
    ASSERT_TRUE(row.checkOutAt.has_value());
    EXPECT_EQ(row.checkOutAt->toSecsSinceEpoch(), 1'700'003'723);
    EXPECT_FALSE(row.checkInPointId.has_value());
    EXPECT_FALSE(row.livenessPassed.has_value());
}

TEST_F(DatabaseLayer, OutboxIdsGrowAndAreNeverReused) {
    run(db().outboxTable.insert(outbox()));
    const qint64 second = run(db().outboxTable.insert(outbox()));
    // The highest id is removed on purpose. Without AUTOINCREMENT SQLite takes the largest
    // existing id plus one, so after 1 and 2, with 2 removed, it would hand out 2 again.
    run(db().outboxTable.remove(OutboxTable::id.equals(second)));
    const qint64 third = run(db().outboxTable.insert(outbox()));
    EXPECT_GT(third, second);
}

TEST_F(DatabaseLayer, SelectFiltersOrdersAndLimits) {
    // r0 to r4 check in one hour apart from 1'700'000'000; r0, r2 and r4 are synced, and just r4
    // has checked out.
    for (int i = 0; i < 5; ++i) {
        auto r = record(QStringLiteral("r%1").arg(i), i % 2 == 0);
        r.checkInAt = at(1'700'000'000 + i * 3600);
        if (i == 4) r.checkOutAt = std::optional<QDateTime>(at(1'700'020'000));
        run(db().table<AttendanceRecordsTable>().insert(r));
    }
    using T = AttendanceRecordsTable;
    auto ids = [](const QList<T::Row>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.id;
        return out;
    };
    // The limit applies after the sorting, so these are the two latest records.
    EXPECT_EQ(ids(run(db().table<AttendanceRecordsTable>().select(T::userId.equals(QStringLiteral("42")), {T::checkInAt.desc()}, 2))),
              (QStringList{"r4", "r3"}));
    // The lower bound is included and the upper is not: r1 lies at +3600 and r2 at +7200, while r3
    // at exactly +10800 stays out.
    EXPECT_EQ(ids(run(db().table<AttendanceRecordsTable>().select(
                  T::checkInAt.atLeast(at(1'700'003'600)) && T::checkInAt.lessThan(at(1'700'010'800)), {T::id.asc()}))),
              (QStringList{"r1", "r2"}));
    EXPECT_EQ(ids(run(db().table<AttendanceRecordsTable>().select(T::checkInAt.atMost(at(1'700'003'600)), {T::id.desc()}))),
              (QStringList{"r1", "r0"}));
    // r4 is synced as well but has a check-out time, so isNull() removes it.
    EXPECT_EQ(ids(run(db().table<AttendanceRecordsTable>().select(T::checkOutAt.isNull() && T::isSynced.equals(true), {T::id.asc()}))),
              (QStringList{"r0", "r2"}));
    // Sub-second parts of a bound compare like the stored whole seconds.
    EXPECT_EQ(ids(run(db().table<AttendanceRecordsTable>().select(T::checkInAt.atLeast(at(1'700'014'400).addMSecs(999))))),
              (QStringList{"r4"}));

    EXPECT_FALSE(run(db().table<AttendanceRecordsTable>().getSingleOrNone(T::id.equals(QStringLiteral("nope")))).has_value());
    EXPECT_THROW(run(db().table<AttendanceRecordsTable>().getSingle(T::id.equals(QStringLiteral("nope")))), DatabaseException);
    // All five rows match. "OrNone" forgives zero rows, not several, which throw as they do not
    // identify one record.
    EXPECT_THROW(run(db().table<AttendanceRecordsTable>().getSingleOrNone(T::userId.equals(QStringLiteral("42")))),
                 DatabaseException);
}

TEST_F(DatabaseLayer, UpdateWritesOnlyPresentFieldsAndUpsertIsAtomic) {
    using T = AttendanceRecordsTable;
    run(db().table<AttendanceRecordsTable>().insert(record(QStringLiteral("r1"))));
    T::Companion change;
    change.remoteId = std::optional<QString>(QStringLiteral("srv-9"));
    change.isSynced = true;
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().update(T::id.equals(QStringLiteral("r1")), change)), 1);
    // No matching row is not an error: the returned number of changed rows is 0.
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().update(T::id.equals(QStringLiteral("zz")), change)), 0);
    auto row = run(db().table<AttendanceRecordsTable>().getSingle(T::id.equals(QStringLiteral("r1"))));
    EXPECT_EQ(row.remoteId, QStringLiteral("srv-9"));
    EXPECT_TRUE(row.isSynced);
    EXPECT_EQ(row.siteId, QStringLiteral("s1"));  // untouched

    // Present with no value writes NULL.
    T::Companion clear;
    // Two levels are at work: the field is present, so it is written, and the optional inside is
    // empty, so NULL is what gets written.
    clear.remoteId = std::optional<QString>();
    run(db().table<AttendanceRecordsTable>().update(T::id.equals(QStringLiteral("r1")), clear));
    EXPECT_FALSE(run(db().table<AttendanceRecordsTable>().getSingle(T::id.equals(QStringLiteral("r1")))).remoteId.has_value());

    SitesTableCompanion a, b, bad;
    a.id = QStringLiteral("s1");
    a.tenantId = QStringLiteral("t1");
    a.name = QStringLiteral("Norte");
    a.updatedAt = at(1);
    b = a;
    b.id = QStringLiteral("s2");
    run(db().table<SitesTable>().upsertAll({a, b}));
    a.name = QStringLiteral("Norte 2");
    a.tenantId = Value<QString>::absent();  // an update keeps what it does not name
    bad.id = QStringLiteral("s3");            // a new row without its required columns
    // The change to s1 is valid by itself and comes first, but the failing s3 must undo it, which
    // is why the name is still "Norte" below.
    EXPECT_THROW(run(db().table<SitesTable>().upsertAll({a, bad})), DatabaseException);
    EXPECT_EQ(run(db().table<SitesTable>().getSingle(SitesTable::id.equals(QStringLiteral("s1")))).name, QStringLiteral("Norte"));
    // The same partial row now passes alone: s1 exists, so its missing tenant is not needed and
    // stays "t1".
    run(db().table<SitesTable>().upsertAll({a}));
    const auto s1 = run(db().table<SitesTable>().getSingle(SitesTable::id.equals(QStringLiteral("s1"))));
    EXPECT_EQ(s1.name, QStringLiteral("Norte 2"));
    EXPECT_EQ(s1.tenantId, QStringLiteral("t1"));

    // Two rows, s1 and s2: the refused s3 was never stored.
    EXPECT_EQ(run(db().table<SitesTable>().remove(SitesTable::tenantId.equals(QStringLiteral("t1")))), 2);
}

TEST_F(DatabaseLayer, TransactionIsAllOrNothingAndSeesItsOwnWrites) {
    const auto rec = record(QStringLiteral("r1"));
    const auto entry = outbox();
    // The two exception types keep the outcomes apart: a failed visibility check throws
    // logic_error, which does not satisfy the expected runtime_error. The latter also shows that
    // the body's own exception reaches the caller.
    EXPECT_THROW(run(db().transaction([rec, entry](SqlConnection& c) {
                     AttendanceRecordsTable::Companion r = rec;
                     TableOps<AttendanceRecordsTable>{c}.insert(r);
                     // Reads inside the transaction see its writes.
                     if (TableOps<AttendanceRecordsTable>{c}.count() != 1) throw std::logic_error("not visible");
                     TableOps<OutboxTable>{c}.insert(entry);
                     throw std::runtime_error("crash between the two writes");
                 })),
                 std::runtime_error);
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().count()), 0);
    EXPECT_EQ(run(db().outboxTable.count()), 0);

    // The same two writes without the failure. What the body returns, here the new outbox id,
    // becomes the result of the transaction.
    const qint64 outboxId = run(db().transaction([rec, entry](SqlConnection& c) {
        TableOps<AttendanceRecordsTable>{c}.insert(rec);
        return TableOps<OutboxTable>{c}.insert(entry);
    }));
    EXPECT_GT(outboxId, 0);
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().count()), 1);
}

TEST_F(DatabaseLayer, ValuesAreBoundNeverSpliced) {
    // Pasted into a statement, this id would close the string and drop the outbox table; bound, it
    // is ordinary text.
    auto r = record(QStringLiteral("x'); DROP TABLE outbox_table; --"));
    run(db().table<AttendanceRecordsTable>().insert(r));
    run(db().outboxTable.insert(outbox()));
    // The same id goes through a predicate, so filters are covered as well as inserts.
    EXPECT_EQ(run(db().table<AttendanceRecordsTable>().count(AttendanceRecordsTable::id.equals(r.id.get()))), 1);
    EXPECT_EQ(run(db().outboxTable.count()), 1);
}

TEST_F(DatabaseLayer, ForeignFileIsRefusedAndLeftUntouched) {
    const QByteArray content("this is my thesis, not a database\n");
    {
        // The inner block closes the file, and so flushes it, before the layer opens it.
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    EXPECT_THROW(run(db().readSchemaVersion()), DatabaseException);
    reopen();
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    // The refusal has to come before any write-ahead log is created beside the foreign file.
    EXPECT_FALSE(QFile::exists(dbPath() + QStringLiteral("-wal")));
}

TEST_F(DatabaseLayer, MissingDirectoryFailsTheFirstStatementOnly) {
    // The path can be changed between calls, which lets the same database object first fail and
    // then succeed.
    struct Dir : DocumentsDir {
        QString p;
        QString path() const override { return p; }
    };
    auto dir = std::make_shared<Dir>();
    // Nobody can create directories under /proc, not even root, so the failure does not depend on
    // the user running the test.
    dir->p = QStringLiteral("/proc/definitely/not/here");
    AppDatabase database(openConnection(dir, appDatabaseSchema()));
    EXPECT_THROW(run(database.readSchemaVersion()), DatabaseException);
    dir->p = _dir.filePath(QStringLiteral("docs"));
    EXPECT_EQ(run(database.readSchemaVersion()), AppDatabase::schemaVersion);  // retried once the directory can exist
    EXPECT_TRUE(QFile::exists(_dir.filePath(QStringLiteral("docs/vx_go.sqlite"))));
    // This database is the test's own, apart from the one behind db(), so it is closed here.
    run(database.close());
}

TEST_F(DatabaseLayer, ClosingADatabaseThatWasNeverUsedCreatesNoFile) {
    // Opening the connection touches no file yet; that is left to the first statement, which never
    // comes.
    AppDatabase database(openConnectionAt(dbPath(), appDatabaseSchema()));
    run(database.close());
    EXPECT_FALSE(QFile::exists(dbPath()));
    // And once closed, it stays closed.
    EXPECT_THROW(run(database.readSchemaVersion()), DatabaseException);
    // The refused read must not have opened the file on its way to the exception.
    EXPECT_FALSE(QFile::exists(dbPath()));
}

namespace {

// Reads once, then again once the first answer is in: as a page that reads
// anew when a read ends.
QCoro::Task<> readTwice(AppDatabase& database, QString& outcome) {
    // This read stands outside the try block, so its failure would leave through the task and
    // outcome would stay empty.
    auto first = database.readSchemaVersion();
    co_await first;
    try {
        // Starts when the first answer resumes the coroutine, which may be while close() is
        // waiting. Either ending sets outcome, which is held by reference and must outlive the
        // task.
        auto second = database.readSchemaVersion();
        co_await second;
        outcome = QStringLiteral("read");
    } catch (const DatabaseException&) {
        outcome = QStringLiteral("closed");
    }
}

}  // namespace

// At shutdown the event loop ends with the close: work that the close's own
// wait resumed, and that asked the database again, must have ended by then,
// or its coroutine stays suspended for good (and leaks).
TEST_F(DatabaseLayer, AClosingEndsOnceTheWorkStartedWhileItWaitedHasEnded) {
    AppDatabase database(openConnectionAt(dbPath(), appDatabaseSchema()));
    QString outcome;
    // A QCoro task runs at once up to its first suspension, so the first read has been asked for
    // before close() is called. Nothing awaits reading itself: the close alone has to see it
    // through.
    auto reading = readTwice(database, outcome);
    run(database.close());
    // "closed" as a rule; "read" if the first answer came before the close
    // was asked for. Empty only if the second read was left waiting.
    EXPECT_FALSE(outcome.isEmpty());
}

TEST_F(DatabaseLayer, StatusReportListsTablesAndStuckEntries) {
    run(db().outboxTable.insert(outbox()));
    // The second entry, so its id is 2 in the report line expected at the end.
    auto failed = outbox(QStringLiteral("check_out"));
    failed.status = QStringLiteral("failed");
    failed.attempts = 3;
    run(db().outboxTable.insert(failed));
    const QString report = run(databaseStatusReport(db()));
    // The version is written out here, so raising AppDatabase::schemaVersion means changing this
    // text too.
    EXPECT_TRUE(report.contains(QStringLiteral("Schema version: 5")));
    EXPECT_TRUE(report.contains(QStringLiteral("outbox_table: 2")));
    // Every table the program opens, in the order support staff know.
    EXPECT_TRUE(report.contains(QStringLiteral("Rows per table:\n  sites_table: 0\n  check_in_points_table: 0\n"
                                               "  attendance_records_table: 0\n  work_orders_table: 0\n"
                                               "  work_order_items_table: 0\n  outbox_table: 2\nOutbox")))
        << report.toStdString();
    // Entries are counted per status, with failed ahead of pending although the pending one was
    // inserted first.
    EXPECT_TRUE(report.contains(QStringLiteral("  failed: 1\n  pending: 1")));
    EXPECT_TRUE(report.contains(
        QStringLiteral("id 2  feature attendance  operation check_out  status failed  attempts 3")))
        << report.toStdString();
}
