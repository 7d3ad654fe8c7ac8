#pragma once

// The sync engine on a real SQLite file against the reference service (its
// own process on free loopback ports), with the attendance data layer that
// writes the entries and the work-order substitute.

#include "app/database_schema.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/platform/in_memory_secure_store.h"
#include "core/sync/sync_engine.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_outbox.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/data/attendance_repository_impl.h"
#include "features/work_orders/data/work_order_outbox.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "support/controlled_service.h"
#include "support/test_support.h"

#include <httplib.h>

#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace vxgo::test {


// Signs a demo user in; answers the access token and the user id text.
inline std::pair<QString, QString> signIn(const QString& url, const QString& ca, const char* user) {
    auto plain = createPlainHttpClient(ca);
    Json body = Json::object();
    body["username"] = user;
    body["password"] = "demo1234";
    const auto answer = run(plain->post(url + QStringLiteral("/api/v1/platform-administration/auth/login"), body,
                                        HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}));
    const Json& json = *answer.body;
    return {QString::fromStdString(json["access_token"].get<std::string>()),
            QString::number(json["user_id"].get<qint64>())};
}

inline const QString kTenant = QStringLiteral("1");
// A site without geofences: a GPS check-in needs no position there.
inline const QString kSite = QStringLiteral("15");

// The objects of one signed-in session that the engine works with.
struct Session {
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AttendanceRemoteDatasource> remote;
    std::shared_ptr<AttendanceLocalDatasource> local;
    std::shared_ptr<AttendanceRepositoryImpl> repository;
    QString userId;

    Session(AppDatabase& db, const QString& url, const QString& ca, const QString& token, QString user,
            std::shared_ptr<const Clock> clock = nullptr)
        : userId(std::move(user)) {
        run(store->write(QStringLiteral("access_token"), token));
        run(store->write(QStringLiteral("tenant_id"), kTenant));
        ServiceClientConfig config;
        config.baseUrl = QUrl(url);
        config.caFile = ca;
        config.connectTimeout = std::chrono::milliseconds(3000);
        config.receiveTimeout = std::chrono::milliseconds(10000);
        config.log = [](const QByteArray&) {};
        client = createHttpClient(config, store);
        remote = std::make_shared<AttendanceRemoteDatasourceImpl>(client);
        local = std::make_shared<AttendanceLocalDatasource>(db, clock);
        repository = std::make_shared<AttendanceRepositoryImpl>(local, remote, AttendanceRepositoryImpl::randomUuid, clock);
    }

    OutboxOwner owner() const { return {userId, kTenant}; }

    AttendanceRecord checkIn() {
        auto result = run(repository->checkIn(
            {.method = CheckInMethod::gps, .siteId = kSite, .tenantId = kTenant, .userId = userId}));
        EXPECT_FALSE(result.isFailure()) << result.failure().message().toStdString();
        return result.value();
    }

    AttendanceRecord checkOut(const QString& recordId) {
        auto result = run(repository->checkOut(recordId));
        EXPECT_FALSE(result.isFailure()) << result.failure().message().toStdString();
        return result.value();
    }
};

// The work-order substitute, noting every call the engine makes.
class RecordingWorkOrders : public WorkOrderRemoteDatasourceMock {
public:
    QStringList calls;

    QCoro::Task<> startOrder(QString id) override {
        calls << QStringLiteral("start ") + id;
        return WorkOrderRemoteDatasourceMock::startOrder(id);
    }
    QCoro::Task<> completeItem(QString id, std::optional<QString> notes) override {
        calls << QStringLiteral("complete_item %1 %2").arg(id, notes.value_or(QStringLiteral("<null>")));
        return WorkOrderRemoteDatasourceMock::completeItem(id, notes);
    }
    QCoro::Task<> completeOrder(QString id) override {
        calls << QStringLiteral("complete_order ") + id;
        return WorkOrderRemoteDatasourceMock::completeOrder(id);
    }
    QCoro::Task<> reportBlockage(QString id, QString reason) override {
        calls << QStringLiteral("report_blockage %1 %2").arg(id, reason);
        return WorkOrderRemoteDatasourceMock::reportBlockage(id, reason);
    }
};

// One service for the whole suite, its faults and request counts reset and
// the worker's stays voided before each test (the service refuses a stay
// that shares time with another, and those of the demo history and of
// earlier tests are no part of the next one); a fresh database and engine
// for each. The engine's back-off runs in real
// seconds unless a test shortens them.
class SyncEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new Service();
        if (!service->started()) return;
        std::tie(token, userId) = signIn(service->url(), service->caFile(), "ana");
    }

    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(service->started()) << service->errors().toStdString();
        service->reset();
        service->control("POST", "/requests/reset");
        const Json ana = service->control("GET", "/records?username=ana");
        for (const auto& record : ana["data"])
            if (record["status"] != "voided")
                service->control("POST", "/records/" + std::to_string(record["id"].get<qint64>()) + "/void");
        db = std::make_unique<AppDatabase>(
            openConnectionAt(_dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
        session = std::make_unique<Session>(*db, service->url(), service->caFile(), token, userId);
        makeEngine(std::chrono::seconds(1));
    }

    void TearDown() override {
        dropEngine();
        session.reset();
        QCoreApplication::processEvents();
        if (db) run(db->close());
    }

    // A new engine whose back-off second lasts `second`, on the test's
    // session (or `as`), replaying only `owner`'s entries when given.
    void makeEngine(std::chrono::milliseconds second, std::optional<OutboxOwner> owner = std::nullopt,
                    Session* as = nullptr) {
        dropEngine();
        Session& s = as ? *as : *session;
        SyncEngine::Options options{second};
        options.owner = std::move(owner);
        engine = SyncEngine::create(*db,
                                    {std::make_shared<AttendanceOutboxReplayer>(*db, s.remote),
                                     std::make_shared<WorkOrderOutboxReplayer>(*db, workOrders)},
                                    connectivity, options);
    }

    void dropEngine() {
        if (!engine) return;
        run(engine->dispose());
        std::weak_ptr<SyncEngine> weak = engine;
        engine.reset();
        EXPECT_TRUE(waitUntil([&] { return weak.expired(); })) << "a pass is still running";
    }

    QList<OutboxTableData> outbox() { return run(db->outboxTable.select({}, {OutboxTable::id.asc()})); }

    AttendanceRecordsTableData row(const QString& id) {
        return run(db->table<AttendanceRecordsTable>().getSingle(AttendanceRecordsTable::id.equals(id)));
    }

    qint64 addEntry(const char* feature, const char* operation, const QString& payload) {
        OutboxTableCompanion entry;
        entry.feature = QString::fromLatin1(feature);
        entry.operation = QString::fromLatin1(operation);
        entry.payload = payload;
        entry.createdAt = QDateTime::currentDateTime();
        return run(db->outboxTable.insert(entry));
    }

    void setEntry(qint64 id, const char* status, qint64 attempts) {
        OutboxTableCompanion change;
        change.status = QString::fromLatin1(status);
        change.attempts = attempts;
        run(db->outboxTable.update(OutboxTable::id.equals(id), change));
    }

    // An offline check-in and its check-out, both queued.
    AttendanceRecord queuedStay() {
        service->offline(true);
        const auto record = session->checkIn();
        session->checkOut(record.id);
        service->offline(false);
        return record;
    }

    bool settled() { return !engine->isRunning(); }

    static inline Service* service = nullptr;
    static inline QString token, userId;
    QTemporaryDir _dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Session> session;
    std::shared_ptr<RecordingWorkOrders> workOrders = std::make_shared<RecordingWorkOrders>();
    std::shared_ptr<FakeConnectivity> connectivity =
        std::make_shared<FakeConnectivity>(QList<ConnectionKind>{ConnectionKind::None});
    std::shared_ptr<SyncEngine> engine;
};

}  // namespace vxgo::test
