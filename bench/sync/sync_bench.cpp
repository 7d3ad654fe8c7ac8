// Draining the outbox: N queued check-ins, each with its queued check-out
// (a worker can hold only one open stay), sent by the sync engine against
// the reference service on loopback, against the same requests sent by a
// plain loop over the same HTTP client, in one run. Every stay has fresh
// client ids on both sides, so the service does the same work for each.
// Also reports the engine's own bookkeeping (reading, decoding, recording
// and deleting) with a remote side that answers at once.
//
//   sync_bench [check-ins=1000]

#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/network/json_read.h"
#include "core/platform/connectivity.h"
#include "core/platform/in_memory_secure_store.h"
#include "core/sync/sync_engine.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_outbox.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/work_orders/data/work_order_outbox.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "support/reference_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vxgo;

namespace {

const QString kCheckIn = QStringLiteral("/api/v1/attendance/records/check-in");
const QString kCheckOut = QStringLiteral("/api/v1/attendance/records/check-out");

struct Stay {
    QString clientId;
    QDateTime checkInAt;
    QDateTime checkOutAt;
};

// Stays an hour apart, all in the past, each closed half an hour after it began.
QList<Stay> newStays(int n, int round) {
    QList<Stay> stays;
    const QDateTime start = QDateTime::currentDateTime().addDays(-400 * (round + 1));
    for (int i = 0; i < n; ++i) {
        const QDateTime in = start.addSecs(qint64(i) * 3600);
        stays.append({QUuid::createUuid().toString(QUuid::WithoutBraces), in, in.addSecs(1800)});
    }
    return stays;
}

// The check-in body as the repository builds it.
Json checkInPayload(const Stay& stay) {
    Json payload = Json::object();
    payload["client_id"] = stay.clientId.toStdString();
    payload["site_id"] = "15";
    payload["method"] = "gps";
    payload["check_in_at"] = toUtcIsoText(stay.checkInAt).toStdString();
    return payload;
}

// What the local store writes for a queued check-in and its check-out, in
// one transaction (setting up, not measured).
QCoro::Task<> queue(AppDatabase& db, QList<Stay> stays, QString userId) {
    return db.transaction([stays = std::move(stays), userId = std::move(userId)](SqlConnection& c) {
        auto records = TableOps<AttendanceRecordsTable>{c};
        auto outbox = TableOps<OutboxTable>{c};
        for (const auto& stay : stays) {
            AttendanceRecordsTableCompanion row;
            row.id = stay.clientId;
            row.tenantId = QStringLiteral("1");
            row.siteId = QStringLiteral("15");
            row.userId = userId;
            row.checkInAt = stay.checkInAt;
            row.checkOutAt = std::optional<QDateTime>(stay.checkOutAt);
            row.method = QStringLiteral("gps");
            row.isSynced = false;
            records.insert(row);
            for (const auto& [operation, payload] :
                 {std::pair{QStringLiteral("check_in"), checkInPayload(stay)},
                  std::pair{QStringLiteral("check_out"),
                            attendance_outbox::checkOutPayload(stay.clientId, stay.checkOutAt)}}) {
                OutboxTableCompanion entry;
                entry.feature = QStringLiteral("attendance");
                entry.operation = operation;
                entry.payload = QString::fromStdString(payload.dump());
                entry.createdAt = stay.checkInAt;
                outbox.insert(entry);
            }
        }
    });
}

// The same requests, one after the other, straight over the client.
QCoro::Task<> plainLoop(std::shared_ptr<HttpClient> client, QList<Stay> stays) {
    for (const auto& stay : stays) {
        auto checkingIn = client->post(kCheckIn, checkInPayload(stay));
        const HttpResponse answer = co_await checkingIn;
        Json body = Json::object();
        body["record_id"] = json_read::toText((*answer.body)["data"]["id"]).toStdString();
        body["check_out_at"] = toUtcIsoText(stay.checkOutAt).toStdString();
        auto checkingOut = client->post(kCheckOut, std::move(body));
        co_await checkingOut;
    }
}

// Answers at once, so that only the engine's own work is timed.
class InstantRemote : public AttendanceRemoteDatasource {
public:
    QCoro::Task<QString> checkIn(Json) override { co_return QString::number(++_next); }
    QCoro::Task<FaceCheckInResult> checkInWithFace(Json) override { co_return FaceCheckInResult{}; }
    QCoro::Task<> checkOut(QDateTime, QString) override { co_return; }
    QCoro::Task<std::vector<Json>> getMyRecords(QDateTime, QDateTime, int) override { co_return std::vector<Json>{}; }

private:
    qint64 _next = 0;
};

double timeEngine(AppDatabase& db, const std::shared_ptr<SyncEngine>& engine, const QList<Stay>& stays,
                  const QString& userId) {
    vxgo::waitFor(queue(db, stays, userId));
    QElapsedTimer timer;
    timer.start();
    vxgo::waitFor(engine->trigger());
    const double ms = timer.nsecsElapsed() / 1e6;
    const qint64 left = vxgo::waitFor(db.outboxTable.count());
    if (left != 0) {
        std::fprintf(stderr, "the engine left %lld entries\n", static_cast<long long>(left));
        std::exit(1);
    }
    return ms;
}

double timeLoop(const std::shared_ptr<HttpClient>& client, const QList<Stay>& stays) {
    QElapsedTimer timer;
    timer.start();
    vxgo::waitFor(plainLoop(client, stays));
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    // The replayed stays are far older than the window the service accepts
    // by default (72 hours); widen it for this tool.
    vxgo::test::ReferenceService service(QStringLiteral(VXGO_SERVICE_BINARY),
                                         {QStringLiteral("--max-age-hours"), QStringLiteral("87600")});
    if (!service.started()) {
        std::fprintf(stderr, "the reference service did not start: %s\n", qPrintable(service.errors()));
        return 1;
    }
    auto plain = createPlainHttpClient(service.caFile());
    Json login = Json::object();
    login["username"] = "ana";
    login["password"] = "demo1234";
    const auto signedIn =
        vxgo::waitFor(plain->post(service.url() + QStringLiteral("/api/v1/platform-administration/auth/login"), login,
                                  HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    const QString token = QString::fromStdString((*signedIn.body)["access_token"].get<std::string>());
    const QString userId = json_read::toText((*signedIn.body)["user_id"]);

    auto store = std::make_shared<InMemorySecureStore>();
    vxgo::waitFor(store->write(QStringLiteral("access_token"), token));
    vxgo::waitFor(store->write(QStringLiteral("tenant_id"), QStringLiteral("1")));
    ServiceClientConfig config;
    config.baseUrl = QUrl(service.url());
    config.caFile = service.caFile();
    config.log = [](const QByteArray&) {};
    auto client = createHttpClient(config, store);

    QTemporaryDir dir;
    AppDatabase db(openConnectionAt(dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
    auto engine = SyncEngine::create(
        db,
        {std::make_shared<AttendanceOutboxReplayer>(db, std::make_shared<AttendanceRemoteDatasourceImpl>(client)),
         std::make_shared<WorkOrderOutboxReplayer>(std::make_shared<WorkOrderRemoteDatasourceMock>())},
        std::make_shared<FakeConnectivity>());

    // Warm up both paths (connection, TLS session, statements).
    timeLoop(client, newStays(20, 0));
    timeEngine(db, engine, newStays(20, 1), userId);

    // Two rounds in alternating order, so neither side always meets the
    // service's store at its smaller size; the best of each side counts.
    double loop = 1e300, ours = 1e300;
    loop = std::min(loop, timeLoop(client, newStays(n, 2)));
    ours = std::min(ours, timeEngine(db, engine, newStays(n, 3), userId));
    ours = std::min(ours, timeEngine(db, engine, newStays(n, 4), userId));
    loop = std::min(loop, timeLoop(client, newStays(n, 5)));

    auto alone = SyncEngine::create(db, {std::make_shared<AttendanceOutboxReplayer>(db, std::make_shared<InstantRemote>())},
                                    std::make_shared<FakeConnectivity>());
    const double bookkeeping = timeEngine(db, alone, newStays(n, 6), userId);

    const int requests = 2 * n;
    std::printf("draining %d queued check-ins with their check-outs (%d requests) against the reference service\n", n,
                requests);
    std::printf("  sync engine      : %9.1f ms  (%6.1f us per request, best of 2)\n", ours, ours * 1000 / requests);
    std::printf("  plain client loop: %9.1f ms  (%6.1f us per request, best of 2)\n", loop, loop * 1000 / requests);
    std::printf("  ratio engine/loop: %9.3f  (target <= 1.3)\n", ours / loop);
    std::printf("  engine alone, remote answering at once: %.1f ms (%.1f us per entry)\n", bookkeeping,
                bookkeeping * 1000 / requests);

    vxgo::waitFor(engine->dispose());
    vxgo::waitFor(alone->dispose());
    engine.reset();
    alone.reset();
    client.reset();
    QCoreApplication::processEvents();
    vxgo::waitFor(db.close());
    return 0;
}
