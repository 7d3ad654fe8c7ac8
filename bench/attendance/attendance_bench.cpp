// The history read while the service cannot be reached: 10,000 local records
// of the user, the 200 newest in range. Time through
// AttendanceRepositoryImpl::getHistory against the same SELECT through the
// raw SQLite C API (statement prepared once, every column read), as a ratio
// in one run; and the event loop's longest stall while the repository reads.
//
// Two kinds of unreachable service are measured: one that fails at once (the
// local path alone) and a real HTTP client whose connection is refused on
// loopback (what a worker offline on the desktop sees).
//
//   attendance_bench [reads=300]

#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/attendance/data/attendance_repository_impl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

using namespace vxgo;

namespace {

// Records lie one minute apart from kBase, so record i checks in at kBase + i * 60 and the last at
// kBase + 9,999 * 60. The range below takes in records 1,000 to 9,000 with both ends included,
// which is 8,001 rows, far more than the 200 a read returns.
constexpr int kRecords = 10'000;
constexpr qint64 kBase = 1'700'000'000;
const QString kUser = QStringLiteral("42");
const QDateTime kFrom = QDateTime::fromSecsSinceEpoch(kBase + 1'000 * 60);
const QDateTime kTo = QDateTime::fromSecsSinceEpoch(kBase + 9'000 * 60);

// An unreachable service that says so at once.
class OfflineRemote : public AttendanceRemoteDatasource {
public:
    // None of these overrides is a coroutine, as their bodies hold no co_await or co_return. The
    // exception therefore leaves the call itself, before there is a task to await.
    QCoro::Task<QString> checkIn(Json) override { throw NetworkException(); }
    QCoro::Task<FaceCheckInResult> checkInWithFace(Json) override { throw NetworkException(); }
    QCoro::Task<> checkOut(QDateTime, QString) override { throw NetworkException(); }
    QCoro::Task<std::vector<Json>> getMyRecords(QDateTime, QDateTime, int) override { throw NetworkException(); }
};

// Writes all the records in one transaction and waits for it, so the rows are committed before
// anything is timed or a second connection opens the file.
void fill(AppDatabase& db) {
    vxgo::waitFor(db.transaction([](SqlConnection& c) {
        auto table = TableOps<AttendanceRecordsTable>{c};
        for (int i = 0; i < kRecords; ++i) {
            AttendanceRecordsTableCompanion r;
            // Pads the number with zeros to twelve digits, so record 42 ends in 000000000042 and
            // each id is distinct and of equal length.
            r.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            r.tenantId = QStringLiteral("1");
            r.siteId = QString::number(7 + i % 4);
            // Records 0, 3, 6 and so on get no check-in point, so both readers meet NULL as well
            // as text in this column.
            r.checkInPointId = i % 3 ? std::optional<QString>(QStringLiteral("101")) : std::nullopt;
            r.userId = kUser;
            r.checkInAt = QDateTime::fromSecsSinceEpoch(kBase + qint64(i) * 60);
            r.checkOutAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(kBase + qint64(i) * 60 + 30));
            r.method = i % 2 ? QStringLiteral("gps") : QStringLiteral("qr");
            r.checkInLat = std::optional<double>(4.6001);
            r.checkInLng = std::optional<double>(-74.0801);
            r.remoteId = std::optional<QString>(QString::number(i));
            r.isSynced = i % 5 != 0;
            table.insert(r);
        }
    }));
}

// Takes the repository by value: the coroutine's frame then holds a share of it for as long as the
// reads are suspended. Reads run one after another, and the count returned is that of the last
// one.
QCoro::Task<int> readHistory(std::shared_ptr<AttendanceRepositoryImpl> repository, int reads) {
    int rows = 0;
    for (int i = 0; i < reads; ++i) {
        auto reading = repository->getHistory(kFrom, kTo, kUser);
        const auto result = co_await reading;
        // A failed read ends the process, so a time is never reported for reads that brought no
        // rows.
        if (result.isFailure()) {
            std::fprintf(stderr, "history failed: %s\n", qPrintable(result.failure().message()));
            std::exit(1);
        }
        rows = int(result.value().size());
    }
    co_return rows;
}

// The time is the total for all reads of a run, not for one. It must stay the first field, because
// main writes Timing{1e300} to mean a time that any real run beats. The raw side leaves the stall
// at 0.
struct Timing {
    double ms = 0;
    int rows = 0;
    double longestStallMs = 0;
};

// The event loop's longest gap between two 1 ms ticks while `reads` run.
Timing timeRepository(AppDatabase& db, std::shared_ptr<AttendanceRemoteDatasource> remote, int reads) {
    // Each run builds its own repository and local datasource over the one shared database, so
    // only the remote differs between the offline and the refused series.
    auto repository = std::make_shared<AttendanceRepositoryImpl>(std::make_shared<AttendanceLocalDatasource>(db),
                                                                 std::move(remote));
    QElapsedTimer loopClock;
    qint64 lastTick = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Nanoseconds become whole microseconds here, and milliseconds only when the result is
        // stored. A tick at 3,000 followed by one at 9,500 records a gap of 6,500, reported as 6.5
        // ms.
        const qint64 now = loopClock.nsecsElapsed() / 1000;
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    // The clock has to run before the first tick reads it. As lastTick starts at 0, the first gap
    // counts from this point.
    loopClock.start();
    tick.start(1);
    QElapsedTimer t;
    t.start();
    Timing timing;
    timing.rows = vxgo::waitFor(readHistory(repository, reads));
    timing.ms = t.nsecsElapsed() / 1e6;
    tick.stop();
    timing.longestStallMs = longest / 1000.0;
    return timing;
}

// Holds its own copy of every column, so the raw side also pays for building strings and optionals
// rather than only for stepping through rows.
struct RawRow {
    QString id, tenantId, siteId, userId, method;
    std::optional<QString> checkInPointId, remoteId;
    qint64 checkInAt = 0;
    std::optional<qint64> checkOutAt;
    std::optional<double> lat, lng, score;
    std::optional<bool> liveness, verified;
    bool synced = false;
};

// Returns nullopt for NULL and an empty string for empty text, which keeps the two apart. The
// bytes are copied into the QString because SQLite's pointer does not outlive the next step or
// reset.
std::optional<QString> text(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
}
// The type argument picks the SQLite accessor at compile time: double reads a floating value, and
// another type is converted from a 64-bit integer. NULL is tested first, since both accessors
// would turn it into 0.
template <class T>
std::optional<T> number(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    if constexpr (std::is_same_v<T, double>)
        return sqlite3_column_double(s, i);
    else
        return T(sqlite3_column_int64(s, i));
}

Timing timeRaw(const QString& path, int reads) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) std::exit(1);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // The column order is tied to the indices 0 to 14 used in the row loop. A column added or
    // moved here needs the same change there, or values land in the wrong fields.
    const char* sql =
        "SELECT \"id\", \"tenant_id\", \"site_id\", \"check_in_point_id\", \"user_id\", \"check_in_at\", "
        "\"check_out_at\", \"method\", \"check_in_lat\", \"check_in_lng\", \"liveness_passed\", \"face_verified\", "
        "\"face_match_score\", \"remote_id\", \"is_synced\" FROM \"attendance_records_table\" WHERE ((\"user_id\" = ?) "
        "AND (\"check_in_at\" >= ?)) AND (\"check_in_at\" <= ?) ORDER BY \"check_in_at\" DESC LIMIT ?";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    // Bound below as SQLITE_STATIC, so SQLite keeps the pointer and this buffer must live until
    // the last step of the last read.
    const QByteArray user = kUser.toUtf8();
    Timing timing;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reads; ++i) {
        std::vector<RawRow> rows;
        // A statement that has been stepped must be reset before it takes new bindings. On the
        // first pass this has no effect.
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, user.constData(), int(user.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, kFrom.toSecsSinceEpoch());
        sqlite3_bind_int64(st, 3, kTo.toSecsSinceEpoch());
        sqlite3_bind_int64(st, 4, 200);
        while (sqlite3_step(st) == SQLITE_ROW) {
            RawRow r;
            // Dereferencing needs a value, so the columns read with a star must not be NULL. The
            // others keep their optional.
            r.id = *text(st, 0);
            r.tenantId = *text(st, 1);
            r.siteId = *text(st, 2);
            r.checkInPointId = text(st, 3);
            r.userId = *text(st, 4);
            r.checkInAt = *number<qint64>(st, 5);
            r.checkOutAt = number<qint64>(st, 6);
            r.method = *text(st, 7);
            r.lat = number<double>(st, 8);
            r.lng = number<double>(st, 9);
            // Three outcomes survive: NULL leaves the field unset, 0 gives false and any other
            // number gives true.
            if (auto v = number<qint64>(st, 10)) r.liveness = *v != 0;
            if (auto v = number<qint64>(st, 11)) r.verified = *v != 0;
            r.score = number<double>(st, 12);
            r.remoteId = text(st, 13);
            r.synced = *number<qint64>(st, 14) != 0;
            rows.push_back(std::move(r));
        }
        timing.rows = int(rows.size());
    }
    timing.ms = t.nsecsElapsed() / 1e6;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return timing;
}

// Listening without naming a port lets the system choose a free one. Once the probe has closed,
// nothing listens there and a connection attempt is refused.
QString closedPortOrigin() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const auto port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the maximum lifts to 1, so the divisions
    // by reads below stay valid.
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vx_go.sqlite"));

    auto db = std::make_unique<AppDatabase>(openConnectionAt(path, appDatabaseSchema()));
    fill(*db);

    ServiceClientConfig config;
    config.baseUrl = QUrl(closedPortOrigin());
    config.log = [](const QByteArray&) {};
    auto refused = std::make_shared<AttendanceRemoteDatasourceImpl>(
        createHttpClient(config, std::make_shared<InMemorySecureStore>()));
    auto offline = std::make_shared<OfflineRemote>();

    // Warm both sides (statement caches, page cache), then alternate and keep
    // the best of three for each.
    timeRepository(*db, offline, 10);
    timeRaw(path, 10);
    // The whole Timing of the fastest round is kept, so its row count and stall come from the same
    // round as its time.
    Timing ours{1e300}, raw{1e300}, viaHttp{1e300};
    for (int round = 0; round < 3; ++round) {
        const auto o = timeRepository(*db, offline, reads);
        const auto r = timeRaw(path, reads);
        if (o.ms < ours.ms) ours = o;
        if (r.ms < raw.ms) raw = r;
    }
    // The refused series does a third of the reads, 100 for the default 300, so its ratio is
    // formed from times per read and not from totals.
    const int httpReads = std::max(1, reads / 3);
    for (int round = 0; round < 3; ++round) {
        const auto h = timeRepository(*db, refused, httpReads);
        if (h.ms < viaHttp.ms) viaHttp = h;
    }
    double longestStall = std::max(ours.longestStallMs, viaHttp.longestStallMs);
    vxgo::waitFor(db->close());

    std::printf("history read, %d local records of the user, %d newest in range; %d reads, best of 3\n", kRecords,
                ours.rows, reads);
    std::printf("  repository, service failing at once : %8.1f ms  (%6.3f ms per read)\n", ours.ms, ours.ms / reads);
    std::printf("  raw SQLite C API, same SELECT       : %8.1f ms  (%6.3f ms per read)\n", raw.ms, raw.ms / reads);
    std::printf("  ratio repository/raw                : %8.3f  (target <= 1.5)\n", ours.ms / raw.ms);
    std::printf("  repository, connection refused      : %8.1f ms  (%6.3f ms per read, %d reads; ratio %.3f)\n",
                viaHttp.ms, viaHttp.ms / httpReads, httpReads, (viaHttp.ms / httpReads) / (raw.ms / reads));
    std::printf("  longest event-loop stall while reading: %.2f ms (target < 16 ms)\n", longestStall);
    // Both sides must fill the limit, otherwise they did unequal work and the ratio would compare
    // different things.
    if (ours.rows != 200 || raw.rows != 200) {
        std::fprintf(stderr, "expected 200 rows, got %d and %d\n", ours.rows, raw.rows);
        return 1;
    }
    return 0;
}
