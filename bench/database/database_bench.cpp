// The local write path of an offline check-in: one attendance row and one
// outbox row in one transaction, through the database layer against the same
// statements with the same pragmas through the raw SQLite C API, in one run.
// Also reports the longest stall of the event loop while the layer works,
// and the history read (one worker's newest 200 rows of a 30-day range among
// 10,000 rows) with and without its index.
//
//   database_bench [transactions=1000]

#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace vxgo;

namespace {

// This is 2025-12-06 05:46:40 UTC, the same instant as check_in_at in the payload below, so the
// two must be changed together.
const QDateTime kAt = QDateTime::fromSecsSinceEpoch(1'765'000'000);
// Both %1 markers are filled by a single arg call, which gives record_id and client_id the same
// value.
const QString kPayload = QStringLiteral(
    R"({"record_id":"%1","client_id":"%1","site_id":"7","method":"gps","check_in_at":"2025-12-06T05:46:40.000Z","location":{"lat":4.6001,"lon":-74.0801}})");

// Built outside any coroutine body (see "Coroutines and GCC 12" in the README).
QCoro::Task<qint64> offlineCheckIn(AppDatabase& db, const QString& id) {
    AttendanceRecordsTableCompanion record;
    record.id = id;
    record.tenantId = QStringLiteral("1");
    record.siteId = QStringLiteral("7");
    record.userId = QStringLiteral("42");
    record.checkInAt = kAt;
    record.method = QStringLiteral("gps");
    record.checkInLat = std::optional<double>(4.6001);
    record.checkInLng = std::optional<double>(-74.0801);
    record.isSynced = false;
    OutboxTableCompanion entry;
    entry.feature = QStringLiteral("attendance");
    entry.operation = QStringLiteral("check_in");
    entry.payload = kPayload.arg(id);
    entry.createdAt = kAt;
    // The lambda takes copies of both rows, because this function returns the task and its locals
    // are gone by the time the task is awaited. The result is what the outbox insert returns.
    return db.transaction([record, entry](SqlConnection& c) {
        TableOps<AttendanceRecordsTable>{c}.insert(record);
        return TableOps<OutboxTable>{c}.insert(entry);
    });
}

// Each check-in is awaited before the next begins, so there are n separate commits and never two
// in flight.
QCoro::Task<> runOurs(AppDatabase& db, int n) {
    for (int i = 0; i < n; ++i) co_await offlineCheckIn(db, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Accepts three codes because the calls differ in what success looks like: a finished insert steps
// to SQLITE_DONE, while open, exec and prepare return SQLITE_OK. Anything else prints the
// connection's message and ends the process.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Needs a file that already has the tables, which main provides through createSchema; without them
// the first prepare fails. Both inserts are prepared once, before the clock starts, and reused for
// every transaction.
double runRaw(const QString& path, int n) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = OFF;",
                       nullptr, nullptr, nullptr),
          db, "pragmas");
    sqlite3_stmt* rec = nullptr;
    sqlite3_stmt* out = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO \"attendance_records_table\" (\"id\", \"tenant_id\", \"site_id\", \"user_id\", "
                             "\"check_in_at\", \"method\", \"check_in_lat\", \"check_in_lng\", \"is_synced\") VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &rec, nullptr),
          db, "prepare");
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO \"outbox_table\" (\"feature\", \"operation\", \"payload\", \"created_at\") "
                             "VALUES (?, ?, ?, ?)",
                             -1, &out, nullptr),
          db, "prepare");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        // The id and the payload are built inside the timed loop, as the layer's side does in
        // offlineCheckIn, so both totals include that work.
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        const QByteArray payload = kPayload.arg(QString::fromUtf8(id)).toUtf8();
        // Takes the write lock at once instead of at the first insert.
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_reset(rec);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the buffer dies with this pass while the
        // binding lasts until it is replaced. The literals live for the whole program and can be
        // bound as static.
        sqlite3_bind_text(rec, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(rec, 2, "1", -1, SQLITE_STATIC);
        sqlite3_bind_text(rec, 3, "7", -1, SQLITE_STATIC);
        sqlite3_bind_text(rec, 4, "42", -1, SQLITE_STATIC);
        sqlite3_bind_int64(rec, 5, kAt.toSecsSinceEpoch());
        sqlite3_bind_text(rec, 6, "gps", -1, SQLITE_STATIC);
        sqlite3_bind_double(rec, 7, 4.6001);
        sqlite3_bind_double(rec, 8, -74.0801);
        sqlite3_bind_int64(rec, 9, 0);
        check(sqlite3_step(rec), db, "insert record");
        sqlite3_reset(out);
        sqlite3_bind_text(out, 1, "attendance", -1, SQLITE_STATIC);
        sqlite3_bind_text(out, 2, "check_in", -1, SQLITE_STATIC);
        sqlite3_bind_text(out, 3, payload.constData(), int(payload.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(out, 4, kAt.toSecsSinceEpoch());
        check(sqlite3_step(out), db, "insert outbox");
        // With a write-ahead log and synchronous FULL, each commit syncs the log to disk, so every
        // transaction carries that cost.
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    }
    const double ms = t.nsecsElapsed() / 1e6;
    // Both statements must be finalized first, since sqlite3_close refuses to close a connection
    // that still has any.
    sqlite3_finalize(rec);
    sqlite3_finalize(out);
    sqlite3_close(db);
    return ms;
}

double timeOurs(const QString& path, int n, qint64* longestStallUs = nullptr) {
    AppDatabase db(openConnectionAt(path, appDatabaseSchema()));
    vxgo::waitFor(db.readSchemaVersion());  // open and migrate outside the timing

    // When asked, the event loop's longest gap between two 1 ms ticks.
    QElapsedTimer loopClock;
    qint64 lastTick = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Whole microseconds, the unit in which the result is handed back; main divides by 1,000
        // to print milliseconds.
        const qint64 now = loopClock.nsecsElapsed() / 1000;
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    loopClock.start();
    // Without a result pointer the timer never starts, so the runs compared with the raw side
    // carry no extra tick every millisecond.
    if (longestStallUs) tick.start(1);

    QElapsedTimer t;
    t.start();
    vxgo::waitFor(runOurs(db, n));
    const double ms = t.nsecsElapsed() / 1e6;
    tick.stop();
    // Closing is waited for after the time has been taken, so it is not charged to the
    // transactions.
    vxgo::waitFor(db.close());
    if (longestStallUs) *longestStallUs = longest;
    return ms;
}

// Reading the version forces the open and the migration to happen. The layer then closes the file,
// leaving the raw connection as its only user.
void createSchema(const QString& path) {
    AppDatabase db(openConnectionAt(path, appDatabaseSchema()));
    vxgo::waitFor(db.readSchemaVersion());
    vxgo::waitFor(db.close());
}

// All rows are built in memory first and stored in one transaction. As in offlineCheckIn, the
// lambda holds its own copy because the task outlives this call.
QCoro::Task<> fillHistory(AppDatabase& db, int rows) {
    QList<AttendanceRecordsTableCompanion> records;
    for (int i = 0; i < rows; ++i) {
        AttendanceRecordsTableCompanion r;
        r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r.tenantId = QStringLiteral("1");
        r.siteId = QStringLiteral("7");
        // Odd rows belong to worker 42, which is 5,000 of 10,000. Even rows are shared among the
        // users 100 to 106, so the query has to pass over other people's records.
        r.userId = i % 2 ? QStringLiteral("42") : QString::number(100 + i % 7);  // half the worker's
        r.checkInAt = kAt.addSecs(-qint64(i) * 3600);                          // an hour apart, newest first
        r.method = QStringLiteral("gps");
        r.isSynced = true;
        records.append(r);
    }
    return db.transaction([records](SqlConnection& c) { TableOps<AttendanceRecordsTable>{c}.upsertAll(records); });
}

QCoro::Task<int> readHistory(AppDatabase& db, int reads) {
    using T = AttendanceRecordsTable;
    int rows = 0;
    for (int i = 0; i < reads; ++i) {
        // Rows lie an hour apart, so 30 to 60 days back means rows 720 to 1,440. The worker has
        // the odd ones, 721 to 1,439, which makes 360, and the limit cuts them to the newest 200.
        auto reading = db.table<AttendanceRecordsTable>().select(T::userId.equals(QStringLiteral("42")) &&
                                                                     T::checkInAt.atLeast(kAt.addDays(-60)) &&
                                                                     T::checkInAt.atMost(kAt.addDays(-30)),
                                                                 {T::checkInAt.desc()}, 200);
        const auto found = co_await reading;
        rows = int(found.size());
    }
    co_return rows;
}

// Best of 3 per read, in microseconds; `withIndex` false drops it first (as
// before the index existed).
double timeHistory(const QString& path, bool withIndex, int reads, int* rows) {
    AppDatabase db(openConnectionAt(path, appDatabaseSchema()));
    // The drop has to follow the open, because opening puts the index back. It is done before the
    // clock starts and stays in effect for all three rounds.
    if (!withIndex)
        vxgo::waitFor(db.customStatement(QStringLiteral("DROP INDEX IF EXISTS \"%1\"")
                                             .arg(QLatin1String(AttendanceRecordsTable::historyIndexName))));
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        *rows = vxgo::waitFor(readHistory(db, reads));
        // Nanoseconds become microseconds and are then shared among the reads: 10 ms for 50 reads
        // gives 200 us per read.
        best = std::min(best, t.nsecsElapsed() / 1e3 / reads);
    }
    vxgo::waitFor(db.close());
    return best;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so n can be used as a divisor in
    // the report.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    QTemporaryDir dir;

    // Alternate the two, each on a fresh file with the layer's schema, and
    // keep the best of each so the disk's warm-up favours neither.
    double ours = 1e300, raw = 1e300;
    for (int round = 0; round < 3; ++round) {
        // New file names in each round keep the tables from growing from one round to the next, so
        // every run inserts into empty tables.
        const QString o = dir.filePath(QStringLiteral("ours%1.sqlite").arg(round));
        const QString r = dir.filePath(QStringLiteral("raw%1.sqlite").arg(round));
        // Only the raw side needs its tables made beforehand; timeOurs opens its file through the
        // layer and gets the schema that way.
        createSchema(r);
        // The layer goes first in rounds 0 and 2, the raw side in round 1.
        if (round % 2 == 0) {
            ours = std::min(ours, timeOurs(o, n));
            raw = std::min(raw, runRaw(r, n));
        } else {
            raw = std::min(raw, runRaw(r, n));
            ours = std::min(ours, timeOurs(o, n));
        }
    }
    // The stall is taken from a separate run on its own file, whose total time is discarded, so
    // the ticking timer does not touch the compared figures.
    qint64 stallUs = 0;
    timeOurs(dir.filePath(QStringLiteral("stall.sqlite")), n, &stallUs);

    std::printf("offline check-in write path, %d transactions (attendance row + outbox row), WAL + synchronous=FULL\n", n);
    // The total is in milliseconds, so multiplying by 1,000 and dividing by n gives microseconds
    // per transaction: 500 ms for 1,000 is 500 us.
    std::printf("  database layer  : %9.1f ms  (%7.1f us per transaction, best of 3)\n", ours, ours * 1000 / n);
    std::printf("  raw SQLite C API: %9.1f ms  (%7.1f us per transaction, best of 3)\n", raw, raw * 1000 / n);
    std::printf("  ratio layer/raw : %9.3f  (target <= 1.25)\n", ours / raw);
    std::printf("  longest event-loop stall while the layer wrote: %.2f ms (target < 16 ms)\n", stallUs / 1000.0);

    const QString history = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // The rows are written and the database closed within this block, before timeHistory opens
        // the same file with a connection of its own.
        AppDatabase db(openConnectionAt(history, appDatabaseSchema()));
        vxgo::waitFor(fillHistory(db, 10000));
        vxgo::waitFor(db.close());
    }
    // Both calls write their row count here, so the number printed is that of the last read with
    // the index.
    int rows = 0;
    const double without = timeHistory(history, false, 50, &rows);
    const double with = timeHistory(history, true, 50, &rows);  // the open creates the index again
    std::printf("history read, 10,000 rows (half the worker's), %d rows of a 30-day range, 50 reads, best of 3\n", rows);
    std::printf("  without the index: %9.1f us per read\n", without);
    std::printf("  with the index   : %9.1f us per read\n", with);
    return 0;
}
