// The sync engine against the reference service and its fault switches, on
// real SQLite files. Tests that let the retry timer drive passes shorten the
// engine's second; the delay the engine chose is read back in seconds.

#include "app/database_schema.h"
#include "core/database/status_report.h"
#include "core/update/update_bridge.h"
#include "core/update/update_cubit.h"
#include "features/work_orders/data/work_order_local_datasource.h"
#include "features/work_orders/data/work_order_repository_impl.h"
#include "sync_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QScopeGuard>

#include <ctime>

using namespace vxgo;
using namespace vxgo::test;

namespace {

const std::string kCheckInRoute = "POST /api/v1/attendance/records/check-in";
const std::string kCheckOutRoute = "POST /api/v1/attendance/records/check-out";
const char* kCheckInPath = "/api/v1/attendance/records/check-in";

}  // namespace

TEST(SyncEngineBackOff, DoublesFromTwoSecondsUpToAMinute) {
    const std::pair<int, int> cases[] = {{-1, 2}, {0, 2}, {1, 4}, {2, 8}, {3, 16}, {4, 32}, {5, 60}, {9, 60}, {40, 60}};
    for (const auto& [n, seconds] : cases) EXPECT_EQ(SyncEngine::retryDelaySeconds(n), seconds) << n;
}

TEST_F(SyncEngineTest, ConnectivityReturningSendsCheckInThenCheckOutInOnePass) {
    const auto record = queuedStay();
    ASSERT_EQ(outbox().size(), 2);
    service->offline(true);
    engine->start();  // the session starts while the service is out of reach
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    connectivity->set({ConnectionKind::None});
    // No answer counts no attempt: the entries wait, pending, for the service.
    EXPECT_EQ(outbox()[0].attempts, 0);
    EXPECT_EQ(outbox()[0].status, QStringLiteral("pending"));
    EXPECT_EQ(outbox()[1].attempts, 0);

    service->offline(false);
    connectivity->set({ConnectionKind::Wifi});
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_EQ(engine->passesStarted(), 2);
    EXPECT_EQ(service->requests(kCheckInRoute), 1);
    EXPECT_EQ(service->requests(kCheckOutRoute), 1);

    const auto stored = row(record.id);
    EXPECT_TRUE(stored.isSynced);
    const Json onService = service->records(record.id);
    ASSERT_EQ(onService.size(), 1u);
    EXPECT_EQ(stored.remoteId, QString::number(onService[0]["id"].get<qint64>()));
    EXPECT_EQ(onService[0]["status"], "closed");
    EXPECT_FALSE(onService[0]["check_out_at"].is_null());
}

TEST_F(SyncEngineTest, ALongOutageNeverSetsQueuedCheckInsAsideAndBacksOff) {
    const auto record = queuedStay();
    service->offline(true);
    makeEngine(std::chrono::milliseconds(5));
    run(engine->trigger());
    EXPECT_EQ(engine->scheduledRetrySeconds(), 4);
    ASSERT_TRUE(waitUntil([&] { return engine->passesStarted() >= 5; }));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    for (const auto& e : outbox()) {
        EXPECT_EQ(e.status, QStringLiteral("pending"));
        EXPECT_EQ(e.attempts, 0);
    }
    EXPECT_GE(engine->scheduledRetrySeconds().value_or(0), 32) << "the delay keeps doubling";

    service->offline(false);
    run(engine->trigger());  // or the retry timer, whichever comes first
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_TRUE(row(record.id).isSynced);
}

TEST_F(SyncEngineTest, ACheckOutOfARecordTheServiceAlreadyKnowsUsesItsStoredId) {
    const auto record = session->checkIn();  // online: stored with the service's id
    ASSERT_TRUE(record.isSynced);
    session->checkOut(record.id);
    run(engine->trigger());
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_TRUE(row(record.id).isSynced);
    EXPECT_EQ(service->records(record.id)[0]["status"], "closed");
}

// Only a verdict on the entry's content counts: a service that does not
// answer, fails or is overloaded says nothing about the entry.
TEST_F(SyncEngineTest, OnlyRefusalsOfTheContentCountAnAttempt) {
    const struct {
        const char* name;
        Json faults;
        qint64 attempts;
    } cases[] = {
        {"offline: no answer", {{"offline", true}}, 0},
        {"500", {{"fail_status", 500}, {"fail_path", kCheckInPath}}, 0},
        {"503", {{"fail_status", 503}, {"fail_path", kCheckInPath}}, 0},
        {"429", {{"fail_status", 429}, {"fail_path", kCheckInPath}}, 0},
        {"408", {{"fail_status", 408}, {"fail_path", kCheckInPath}}, 0},
        {"400", {{"fail_status", 400}, {"fail_path", kCheckInPath}}, 1},
        {"422", {{"fail_status", 422}, {"fail_path", kCheckInPath}}, 1},
    };
    service->offline(true);
    const auto record = session->checkIn();
    service->offline(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine(std::chrono::seconds(1));
        service->reset();
        service->faults(c.faults);
        setEntry(outbox()[0].id, "pending", 0);
        run(engine->trigger());
        ASSERT_EQ(outbox().size(), 1);
        EXPECT_EQ(outbox()[0].attempts, c.attempts);
        EXPECT_EQ(outbox()[0].status, QStringLiteral("pending"));
        EXPECT_EQ(engine->scheduledRetrySeconds(), 4) << "the back-off goes on either way";
        EXPECT_FALSE(row(record.id).remoteId.has_value());
    }
    EXPECT_EQ(service->records(record.id).size(), 0u);
}

// Twelve seconds of a failing service used to park every queued entry.
TEST_F(SyncEngineTest, AFailingServiceParksNothing) {
    const auto record = queuedStay();
    service->faults({{"fail_status", 503}});
    makeEngine(std::chrono::milliseconds(5));
    run(engine->trigger());
    ASSERT_TRUE(waitUntil([&] { return engine->passesStarted() >= 5; }));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    for (const auto& e : outbox()) {
        EXPECT_EQ(e.status, QStringLiteral("pending"));
        EXPECT_EQ(e.attempts, 0);
    }
    service->reset();
    run(engine->trigger());
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_TRUE(row(record.id).isSynced);
}

TEST_F(SyncEngineTest, AFirst401EndsThePassAndEveryEntryKeepsItsAttempts) {
    QList<AttendanceRecord> stays;
    for (int i = 0; i < 5; ++i) stays << queuedStay();
    ASSERT_EQ(outbox().size(), 10);
    for (const auto& e : outbox()) setEntry(e.id, "pending", 1);
    service->faults({{"force_401", true}});
    run(engine->trigger());

    EXPECT_EQ(service->requests(kCheckInRoute), 1) << "nothing is sent after the first 401";
    EXPECT_EQ(service->requests(kCheckOutRoute), 0);
    for (const auto& e : outbox()) {
        EXPECT_EQ(e.status, QStringLiteral("pending")) << e.id;
        EXPECT_EQ(e.attempts, 1) << e.id;
    }
    EXPECT_EQ(engine->scheduledRetrySeconds(), std::nullopt) << "the session is over";

    // The next session sends them all.
    service->reset();
    run(engine->trigger());
    EXPECT_TRUE(outbox().isEmpty());
    for (const auto& stay : stays) EXPECT_EQ(service->records(stay.id)[0]["status"], "closed");
}

TEST_F(SyncEngineTest, AFailedCheckInHoldsItsCheckOutBackAndRetriesInFourSeconds) {
    makeEngine(std::chrono::milliseconds(250));
    const auto record = queuedStay();
    service->faults({{"fail_status", 422}, {"fail_path", kCheckInPath}});
    run(engine->trigger());

    const auto entries = outbox();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].attempts, 1);
    EXPECT_EQ(entries[1].attempts, 0) << "a skipped check-out counts no attempt";
    EXPECT_EQ(engine->scheduledRetrySeconds(), 4);
    EXPECT_EQ(service->requests(kCheckOutRoute), 0);

    // The retry timer sends both once the service answers again.
    service->reset();
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_TRUE(row(record.id).isSynced);
    EXPECT_EQ(service->records(record.id)[0]["status"], "closed");
}

TEST_F(SyncEngineTest, ThreeFailuresFourAndEightSecondsApartMakeAnEntryFailedForGood) {
    service->offline(true);
    session->checkIn();
    service->offline(false);
    service->faults({{"fail_status", 422}, {"fail_path", kCheckInPath}});
    makeEngine(std::chrono::milliseconds(50));

    run(engine->trigger());
    EXPECT_EQ(engine->scheduledRetrySeconds(), 4);
    ASSERT_TRUE(waitUntil([&] { return engine->passesStarted() == 2 && settled(); }));
    EXPECT_EQ(outbox()[0].attempts, 2);
    EXPECT_EQ(engine->scheduledRetrySeconds(), 8);
    ASSERT_TRUE(waitUntil([&] { return engine->passesStarted() == 3 && settled(); }));

    const auto entry = outbox()[0];
    EXPECT_EQ(entry.status, QStringLiteral("failed"));
    EXPECT_EQ(entry.attempts, 3);
    EXPECT_EQ(engine->scheduledRetrySeconds(), std::nullopt) << "no retry on its account";
    EXPECT_EQ(service->requests(kCheckInRoute), 3);

    // Later passes leave it alone.
    service->reset();
    run(engine->trigger());
    EXPECT_EQ(outbox()[0].status, QStringLiteral("failed"));
    EXPECT_EQ(service->requests(kCheckInRoute), 3);
}

// A refused check-in holds back its own check-out, and nothing else.
TEST_F(SyncEngineTest, ACheckOutBehindAFailedCheckInWaitsWithoutHoldingBackOtherDays) {
    const auto firstDay = queuedStay();
    const auto secondDay = queuedStay();
    setEntry(outbox()[0].id, "failed", 3);
    makeEngine(std::chrono::milliseconds(20));

    run(engine->trigger());
    const auto left = outbox();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].status, QStringLiteral("failed"));
    EXPECT_EQ(left[1].status, QStringLiteral("pending"));
    EXPECT_EQ(left[1].attempts, 0) << "a skipped check-out counts no attempt";
    EXPECT_EQ(service->records(secondDay.id)[0]["status"], "closed") << "the second day went";
    EXPECT_TRUE(row(secondDay.id).isSynced);
    EXPECT_EQ(engine->scheduledRetrySeconds(), std::nullopt) << "no pass every 2 seconds for a parked check-in";
    EXPECT_EQ(engine->passesStarted(), 1);

    EXPECT_EQ(run(engine->flush()), 0);
    EXPECT_TRUE(row(firstDay.id).isSynced);
    EXPECT_EQ(service->records(firstDay.id)[0]["status"], "closed");
}

TEST_F(SyncEngineTest, FlushAnswersWhatIsLeft) {
    EXPECT_EQ(run(engine->flush()), 0) << "empty outbox";

    service->offline(true);
    session->checkIn();
    service->offline(false);
    service->faults({{"fail_status", 422}, {"fail_path", kCheckInPath}});
    setEntry(outbox()[0].id, "failed", 3);
    makeEngine(std::chrono::milliseconds(20));

    EXPECT_EQ(run(engine->flush()), 1) << "the unsendable entry is still there";
    // A fresh start, one failed pass, and the back-off gives up after two
    // more.
    ASSERT_TRUE(waitUntil([&] { return outbox()[0].status == QLatin1String("failed") && settled(); }));
    EXPECT_EQ(outbox()[0].attempts, 3);
    EXPECT_EQ(service->requests(kCheckInRoute), 3);
}

TEST_F(SyncEngineTest, TriggersDuringAPassAreDroppedAndTheirCallersResumeAtOnce) {
    const auto record = queuedStay();
    service->faults({{"latency_ms", 800}});  // the pass outlasts everything below
    engine->start();
    ASSERT_TRUE(engine->isRunning());

    auto sync = engine->trigger();  // "Sincronizar"
    EXPECT_TRUE(sync.isReady());
    connectivity->set({ConnectionKind::Wifi});
    connectivity->set({ConnectionKind::Ethernet, ConnectionKind::Wifi});
    EXPECT_EQ(run(engine->flush()), 2) << "counted at once, with the entries still being sent";
    EXPECT_TRUE(engine->isRunning());

    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(engine->passesStarted(), 1);
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(service->requests(kCheckInRoute), 1);
    EXPECT_TRUE(row(record.id).isSynced);
}

TEST_F(SyncEngineTest, NoConnectionStartsNoPass) {
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    connectivity->set({ConnectionKind::None});
    connectivity->set({});
    EXPECT_EQ(engine->passesStarted(), 1);
}

// A check-in kept because its own request found no connection starts no
// pass of its own (it would fail the same way, and its message would bury
// the worker's notice): the back-off sends it. A check-out, which made no
// request, goes at once.
TEST_F(SyncEngineTest, ACheckInKeptForWantOfAConnectionWaitsForTheBackOff) {
    makeEngine(std::chrono::milliseconds(50));
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    ASSERT_EQ(engine->passesStarted(), 1);

    service->offline(true);
    const auto record = session->checkIn();
    EXPECT_FALSE(record.isSynced);
    EXPECT_EQ(engine->passesStarted(), 1) << "no pass right after the failed request";
    EXPECT_EQ(engine->scheduledRetrySeconds(), 4);

    service->offline(false);
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_EQ(engine->passesStarted(), 2);
    EXPECT_TRUE(row(record.id).isSynced);

    session->checkOut(record.id);
    EXPECT_EQ(engine->passesStarted(), 3) << "a check-out goes at once";
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
}

TEST_F(SyncEngineTest, KindsNobodySendsAreDeletedWithoutACall) {
    // A check-in accepted whose record is gone is deleted all the same.
    const QString orphan = QUuid::createUuid().toString(QUuid::WithoutBraces);
    addEntry("attendance", "check_in",
             QStringLiteral(R"({"client_id":"%1","site_id":"15","method":"gps","check_in_at":"%2"})")
                 .arg(orphan, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)));
    addEntry("attendance", "check_in", R"({"site_id":"15","method":"gps"})");
    addEntry("attendance", "check_out", R"({"record_id":"no-such-record","check_out_at":"2025-01-01T10:00:00.000"})");
    addEntry("attendance", "void_record", R"({"id":"1"})");
    addEntry("work_orders", "archive", R"({"id":"wo1"})");

    run(engine->trigger());
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(service->requests(kCheckInRoute), 1);
    EXPECT_EQ(service->requests(kCheckOutRoute), 0);
    EXPECT_EQ(service->records(orphan).size(), 1u);
    EXPECT_TRUE(workOrders->calls.isEmpty());
}

TEST_F(SyncEngineTest, WorkOrderEntriesGoThroughTheSubstituteInOrder) {
    addEntry("work_orders", "start", R"({"id":"wo1"})");
    addEntry("work_orders", "complete_item", R"({"item_id":"wo1-i1","notes":null})");
    addEntry("work_orders", "complete_item", R"({"item_id":"wo1-i2","notes":"Con tapa"})");
    addEntry("work_orders", "complete_order", R"({"id":"wo1"})");
    addEntry("work_orders", "report_blockage", R"({"id":"wo3","reason":"Falta material"})");

    run(engine->trigger());
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(workOrders->calls, (QStringList{"start wo1", "complete_item wo1-i1 <null>",
                                              "complete_item wo1-i2 Con tapa", "complete_order wo1",
                                              "report_blockage wo3 Falta material"}));
    EXPECT_EQ(run(db->table<WorkOrdersTable>().count()), 0) << "the local rows are not touched";
}

// An entry that cannot be read must not end every pass at itself: it is set
// aside as failed, nothing is deleted, and the entries behind it go out.
TEST_F(SyncEngineTest, UnreadableEntriesAreSetAsideAndThePassGoesOn) {
    const qint64 notJson = addEntry("attendance", "check_in", "{\"client_id\": ");
    const qint64 notObject = addEntry("work_orders", "start", "[\"wo1\"]");
    const qint64 numberId = addEntry("attendance", "check_in", R"({"client_id":42,"site_id":"15"})");
    const qint64 noRecordId = addEntry("attendance", "check_out", R"({"check_out_at":"2025-01-01T10:00:00.000"})");
    const qint64 badReason = addEntry("work_orders", "report_blockage", R"({"id":"wo1","reason":7})");
    const auto record = queuedStay();
    const qint64 badMoment =
        addEntry("attendance", "check_out", QStringLiteral(R"({"record_id":"%1","check_out_at":"ayer"})").arg(record.id));

    run(engine->trigger());

    QMap<qint64, OutboxTableData> left;
    for (const auto& e : outbox()) left.insert(e.id, e);
    EXPECT_EQ(left.keys(), (QList<qint64>{notJson, notObject, numberId, noRecordId, badReason, badMoment}));
    for (const auto& e : left) {
        EXPECT_EQ(e.status, QStringLiteral("failed")) << e.id;
        EXPECT_EQ(e.attempts, 3) << e.id;
    }
    EXPECT_TRUE(row(record.id).isSynced);
    EXPECT_EQ(service->records(record.id)[0]["status"], "closed");
    EXPECT_TRUE(workOrders->calls.isEmpty());
    EXPECT_EQ(engine->scheduledRetrySeconds(), std::nullopt);

    // Support staff see them in the status report.
    const QString report = run(databaseStatusReport(*db));
    EXPECT_TRUE(report.contains(QStringLiteral("id %1  feature attendance  operation check_in  status failed  attempts 3")
                                    .arg(notJson)))
        << report.toStdString();

    // A flush gives them another chance, which fails the same way.
    EXPECT_EQ(run(engine->flush()), 6);
    for (const auto& e : outbox()) EXPECT_EQ(e.status, QStringLiteral("failed"));
}

// The engine is held on purpose and its second is short: a dispose that
// left the retry timer, the connectivity subscription or the outbox watch in
// place would start a second pass well within the wait.
// The session ends while a pass is sending: the request on its way ends and
// is recorded on its own entry, and nothing more goes out for this session.
TEST_F(SyncEngineTest, DisposingDuringAPassLetsItFinishAndStartsNothingMore) {
    const auto record = queuedStay();
    queuedStay();  // another stay, whose check-in would go next
    makeEngine(std::chrono::milliseconds(5));
    service->faults({{"latency_ms", 400}, {"fail_status", 422}, {"fail_path", kCheckInPath}});
    engine->start();
    ASSERT_TRUE(engine->isRunning());
    ASSERT_TRUE(waitUntil([&] { return service->requests(kCheckInRoute) == 1; }));
    run(engine->dispose());
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(outbox()[0].attempts, 1) << "the request on its way was recorded";
    EXPECT_EQ(outbox()[2].attempts, 0) << "the next check-in never went";
    EXPECT_EQ(service->requests(kCheckInRoute), 1);
    EXPECT_EQ(engine->scheduledRetrySeconds(), std::nullopt);

    service->reset();
    connectivity->set({ConnectionKind::Wifi});
    session->checkOut(session->checkIn().id);  // an outbox write
    EXPECT_FALSE(waitUntil([&] { return engine->passesStarted() > 1; }, std::chrono::milliseconds(300)))
        << "neither a retry, connectivity nor a write starts a pass after disposal";
    run(engine->trigger());
    EXPECT_EQ(engine->passesStarted(), 1) << "nor does a trigger";
    EXPECT_FALSE(row(record.id).isSynced);
}

// The update state machine sends what is queued through the engine's flush
// before it applies an update, and refuses while anything is left.
TEST_F(SyncEngineTest, AnUpdateWaitsForTheFlush) {
    auto cubit = Bloc<UpdateEvent, UpdateState>::create<UpdateCubit>(
        std::make_shared<FakeConnectivity>(QList<ConnectionKind>{ConnectionKind::Wifi}), createUpdateBridge());
    cubit->setFlush(engine->flushFunction());
    service->offline(true);
    session->checkIn();
    service->offline(false);
    service->faults({{"fail_status", 500}, {"fail_path", kCheckInPath}});

    cubit->applyUpdate();
    ASSERT_TRUE(waitUntil([&] { return cubit->runningHandlers() == 0; }));
    EXPECT_EQ(cubit->state(), (UpdateState{UpdateStatus::blocked, UpdateCubit::pendingMessage(1), 1}));

    service->reset();
    cubit->applyUpdate();
    ASSERT_TRUE(waitUntil([&] { return cubit->runningHandlers() == 0; }));
    EXPECT_EQ(cubit->state().status, UpdateStatus::applying);
    EXPECT_TRUE(outbox().isEmpty());
    cubit->setFlush(std::nullopt);  // as at sign-out: the engine is no longer held
    cubit->close();
}

namespace {

QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

QDateTime serviceTime(const Json& value) {
    return QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs).toUTC();
}

Json checkInBody(const QString& clientId) {
    Json body = Json::object();
    body["client_id"] = clientId.toStdString();
    body["site_id"] = kSite.toStdString();
    body["method"] = "gps";
    body["check_in_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    return body;
}

}  // namespace

// "Sincronizar" gives set-aside entries their fresh start; the engine's own
// occasions (trigger) leave them alone.
TEST_F(SyncEngineTest, SynchroniseGivesFailedEntriesAFreshStartAndParksUnreadableOnesAgain) {
    const auto record = queuedStay();
    const qint64 unreadable = addEntry("attendance", "check_in", "{\"client_id\": ");
    for (const auto& e : outbox()) setEntry(e.id, "failed", 3);

    run(engine->trigger());
    EXPECT_EQ(outbox().size(), 3);
    EXPECT_EQ(service->requests(kCheckInRoute), 0);

    run(engine->synchroniseFunction()());
    const auto left = outbox();
    ASSERT_EQ(left.size(), 1) << "the unreadable entry is kept";
    EXPECT_EQ(left[0].id, unreadable);
    EXPECT_EQ(left[0].status, QStringLiteral("failed"));
    EXPECT_TRUE(row(record.id).isSynced);
    EXPECT_EQ(service->records(record.id)[0]["status"], "closed");
}

TEST_F(SyncEngineTest, ALocalWriteWhileOnlineGoesOutWithoutAnotherOccasion) {
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    const auto record = session->checkIn();
    ASSERT_TRUE(record.isSynced);
    session->checkOut(record.id);
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_EQ(service->records(record.id)[0]["status"], "closed");
    EXPECT_TRUE(row(record.id).isSynced);

    // An offline check-in goes once the pass can reach the service.
    service->offline(true);
    const auto queued = session->checkIn();
    ASSERT_TRUE(waitUntil([&] { return settled() && engine->passesStarted() >= 3; }));
    EXPECT_FALSE(row(queued.id).isSynced);
    service->offline(false);
    run(engine->trigger());
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_TRUE(row(queued.id).isSynced);

    // A work-order change.
    WorkOrderRepositoryImpl orders(std::make_shared<WorkOrderLocalDatasource>(*db), workOrders, kTenant,
                                   session->userId);
    ASSERT_FALSE(run(orders.startOrder(QStringLiteral("wo1"))).isFailure());
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_EQ(workOrders->calls, QStringList{QStringLiteral("start wo1")});
}

// A shared device: what one worker queued goes out only under that
// worker's session.
TEST_F(SyncEngineTest, EntriesWaitForTheUserWhoMadeThem) {
    const auto [luisToken, luisId] = signIn(service->url(), service->caFile(), "luis");
    service->offline(true);
    const auto anas = session->checkIn();
    service->offline(false);
    ASSERT_EQ(outbox().size(), 1);

    // Ana signs out; Luis signs in with the service up.
    Session luis(*db, service->url(), service->caFile(), luisToken, luisId);
    makeEngine(std::chrono::seconds(1), luis.owner(), &luis);
    engine->start();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(run(engine->flush()), 1);
    EXPECT_EQ(service->requests(kCheckInRoute), 0) << "nothing of Ana's under Luis's token";
    EXPECT_EQ(outbox()[0].status, QStringLiteral("pending"));
    EXPECT_EQ(outbox()[0].attempts, 0);
    EXPECT_EQ(engine->scheduledRetrySeconds(), std::nullopt);
    const QString report = run(databaseStatusReport(*db));
    EXPECT_TRUE(report.contains(QStringLiteral("user %1 of tenant %2: 1 (ids %3)").arg(userId, kTenant).arg(outbox()[0].id)))
        << report.toStdString();

    // Ana signs in again.
    makeEngine(std::chrono::seconds(1), session->owner());
    run(engine->trigger());
    EXPECT_TRUE(outbox().isEmpty());
    const Json onService = service->records(anas.id);
    ASSERT_EQ(onService.size(), 1u);
    EXPECT_EQ(text(onService[0]["user_id"]), userId);
}

// The service refuses a queued check-in while the worker has another stay
// open there: one checked in online before the queue went (its check-out
// further down the queue), one whose answer was lost (its own check-in
// further down the queue), or one on another device. That is no verdict on
// the queued stay: it counts no attempt and goes once the other is closed,
// retried with back-off. The refusal costs one request a pass, not one per
// queued stay.
TEST_F(SyncEngineTest, AQueuedStayWaitsForAnotherStayOpenOnTheService) {
    makeEngine(std::chrono::milliseconds(20));
    const auto queued = queuedStay();
    const auto online = session->checkIn();
    ASSERT_TRUE(online.isSynced);
    session->checkOut(online.id);

    run(engine->trigger());
    auto left = outbox();
    ASSERT_EQ(left.size(), 2) << "the queued stay waits";
    EXPECT_EQ(left[0].attempts, 0);
    EXPECT_EQ(left[0].status, QStringLiteral("pending"));
    EXPECT_EQ(service->records(online.id)[0]["status"], "closed") << "the online stay's check-out went past it";
    EXPECT_EQ(engine->scheduledRetrySeconds(), 2);
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_EQ(service->records(queued.id)[0]["status"], "closed");
    EXPECT_TRUE(row(queued.id).isSynced);

    // A stay the service accepted but whose answer was lost, queued behind
    // an older one: the older waits, the lost one goes (accepted again by
    // its client id) and is checked out, then the older goes.
    const auto older = queuedStay();
    const auto lost = queuedStay();
    ASSERT_EQ(outbox().size(), 4);
    run(session->remote->checkIn(Json::parse(outbox()[2].payload.toStdString())));
    run(engine->trigger());
    ASSERT_EQ(outbox().size(), 2) << "the older stay waits";
    EXPECT_EQ(outbox()[0].attempts, 0);
    EXPECT_EQ(service->records(lost.id)[0]["status"], "closed");
    ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }));
    EXPECT_EQ(service->records(older.id)[0]["status"], "closed");

    // A stay open on another device for a while: tries back off, one
    // request a pass. The stay is stored here, so the worker can check it
    // out from this device, and then the queued stays go.
    makeEngine(std::chrono::milliseconds(100000));
    Session otherDevice(*db, service->url(), service->caFile(), token, userId);
    const QString elsewhere = AttendanceRepositoryImpl::randomUuid();
    // Queued before the other stay began: hours of their own.
    const AttendanceRecord stays[] = {queuedStay(), queuedStay(), queuedStay()};
    run(otherDevice.remote->checkIn(checkInBody(elsewhere)));
    for (const int seconds : {2, 4, 8}) {
        const int asked = service->requests(kCheckInRoute);
        run(engine->trigger());
        EXPECT_EQ(service->requests(kCheckInRoute), asked + 1) << "one refusal tells for the whole pass";
        EXPECT_EQ(engine->scheduledRetrySeconds(), seconds);
        for (const auto& entry : outbox()) EXPECT_EQ(entry.attempts, 0);
    }
    const auto active = run(session->repository->getActiveRecord(kSite, userId));
    ASSERT_FALSE(active.isFailure());
    ASSERT_TRUE(active.value().has_value()) << "the other device's stay is not shown here";
    EXPECT_EQ(active.value()->id, elsewhere);
    EXPECT_TRUE(active.value()->isSynced);
    session->checkOut(elsewhere);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    run(engine->trigger());  // the queued stays, older, still wait; the check-out goes
    EXPECT_EQ(service->records(elsewhere)[0]["status"], "closed");
    run(engine->trigger());  // the retry
    EXPECT_TRUE(outbox().isEmpty());
    for (const auto& stay : stays) EXPECT_EQ(service->records(stay.id)[0]["status"], "closed");
}

// A worker checks out while the service is out of reach and checks in again
// before that check-out went, so the service still holds the first stay
// open. The worker is not told they are still checked in: the check-in
// joins the queue behind the check-out, and both go in order.
TEST_F(SyncEngineTest, ACheckInBehindACheckOutNotYetSentJoinsTheQueue) {
    const auto first = session->checkIn();
    ASSERT_TRUE(first.isSynced);
    service->offline(true);
    session->checkOut(first.id);
    service->offline(false);

    const auto second = session->checkIn();
    EXPECT_FALSE(second.isSynced);
    ASSERT_EQ(outbox().size(), 2);
    run(engine->trigger());
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(service->records(first.id)[0]["status"], "closed");
    ASSERT_EQ(service->records(second.id).size(), 1u);
    EXPECT_EQ(service->records(second.id)[0]["status"], "open");
    EXPECT_TRUE(row(second.id).isSynced);
}

// The service refuses a check-in for an open stay this device does not
// know: the stay is taken over, so the worker can check out here.
TEST_F(SyncEngineTest, AnOpenStayTheDeviceDoesNotKnowIsTakenOverOnTheRefusal) {
    Session otherDevice(*db, service->url(), service->caFile(), token, userId);
    const struct {
        const char* name;
        Session* sentBy;
    } cases[] = {{"accepted, answer lost to a crash", session.get()}, {"made on another device", &otherDevice}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString clientId = AttendanceRepositoryImpl::randomUuid();
        const QString remoteId = run(c.sentBy->remote->checkIn(checkInBody(clientId)));

        const auto refused = run(session->repository->checkIn(
            {.method = CheckInMethod::gps, .siteId = kSite, .tenantId = kTenant, .userId = userId}));
        ASSERT_TRUE(refused.isFailure());
        EXPECT_EQ(refused.failure().message(),
                  QStringLiteral("Tienes una entrada abierta. Haz check-out antes de iniciar otra."));

        const auto active = run(session->repository->getActiveRecord(kSite, userId));
        ASSERT_FALSE(active.isFailure());
        ASSERT_TRUE(active.value().has_value());
        EXPECT_EQ(active.value()->id, clientId);
        EXPECT_EQ(active.value()->remoteId, remoteId);
        EXPECT_TRUE(active.value()->isSynced);

        session->checkOut(clientId);
        run(engine->trigger());
        EXPECT_TRUE(outbox().isEmpty());
        EXPECT_EQ(service->records(clientId)[0]["status"], "closed");
    }
}

// A check-in the service accepted and whose answer a crash lost, then a
// check-in queued here because the worker saw no stay open: the lost stay
// ends where the queued one begins. Left open, it would hold the queued
// stay back until someone checked it out, and that check-out would make it
// cover the queued stay's hours, which the service then refuses for good.
// Whether the queue or a later online check-in meets the lost stay first.
TEST_F(SyncEngineTest, AStayLostBeforeAQueuedCheckInEndsWhereTheQueuedOneBegins) {
    makeEngine(std::chrono::milliseconds(20));
    for (const bool onlineCheckInFirst : {false, true}) {
        SCOPED_TRACE(onlineCheckInFirst ? "met by an online check-in" : "met by the queue");
        const QString lost = AttendanceRepositoryImpl::randomUuid();
        run(session->remote->checkIn(checkInBody(lost)));
        const QDateTime lostAt = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > lostAt; }));

        service->offline(true);
        const auto queued = session->checkIn();
        ASSERT_FALSE(queued.isSynced);
        if (onlineCheckInFirst) session->checkOut(queued.id);
        service->offline(false);

        std::optional<AttendanceRecord> online;
        if (onlineCheckInFirst) {
            const auto later = run(session->repository->checkIn(
                {.method = CheckInMethod::gps, .siteId = kSite, .tenantId = kTenant, .userId = userId}));
            ASSERT_FALSE(later.isFailure()) << later.failure().message().toStdString();
            online = later.value();
        } else {
            run(engine->trigger());
        }
        // The worker checks out whatever this device shows open.
        QStringList checkedOut;
        for (int i = 0; i < 3; ++i) {
            const auto active = run(session->repository->getActiveRecord(kSite, userId));
            ASSERT_FALSE(active.isFailure());
            if (!active.value()) break;
            checkedOut << active.value()->id;
            session->checkOut(active.value()->id);
        }
        EXPECT_EQ(checkedOut.join(u' ').toStdString(), (online ? online->id : queued.id).toStdString())
            << "the lost stay is no stay in progress";

        run(engine->trigger());
        ASSERT_TRUE(waitUntil([&] { return outbox().isEmpty() && settled(); }, std::chrono::seconds(30)))
            << outbox().size() << " entries left, the first refused with: "
            << outbox().value(0).lastError.value_or(QString()).toStdString();
        const Json lostThere = service->records(lost);
        ASSERT_EQ(lostThere.size(), 1u);
        EXPECT_EQ(lostThere[0]["status"], "closed");
        // Where the queued stay begins on the service, to the millisecond
        // (the row here keeps whole seconds).
        const Json queuedThere = service->records(queued.id);
        ASSERT_EQ(queuedThere.size(), 1u);
        EXPECT_EQ(serviceTime(lostThere[0]["check_out_at"]), serviceTime(queuedThere[0]["check_in_at"]));
        QStringList ids{lost, queued.id};
        if (online) ids << online->id;
        for (const auto& id : ids) {
            SCOPED_TRACE(id.toStdString());
            const Json there = service->records(id);
            ASSERT_EQ(there.size(), 1u);
            EXPECT_EQ(there[0]["status"], "closed");
            EXPECT_TRUE(row(id).isSynced);
        }
    }
}

namespace {

// A zone, UTC-2 in daylight saving time and UTC-3 otherwise, whose change
// back happened at `fallBack` (a whole minute), so that its repeated hour
// lies within the service's window for recorded times. Jn counts days
// without 29 February.
QByteArray zoneFallingBackAt(const QDateTime& fallBack) {
    const QDateTime wall = fallBack.toUTC().addSecs(-2 * 3600);  // the moment in daylight time
    int day = wall.date().dayOfYear();
    if (QDate::isLeapYear(wall.date().year()) && wall.date().month() > 2) --day;
    const int start = (day - 1 + 365 - 100) % 365 + 1;
    return QStringLiteral("XST3XDT2,J%1/0,J%2/%3:%4")
        .arg(start)
        .arg(day)
        .arg(wall.time().hour())
        .arg(wall.time().minute(), 2, 10, QLatin1Char('0'))
        .toLatin1();
}

void setZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

}  // namespace

// Through the real engine: the instants the service stores are the ones
// recorded, with a check-out in the repeated hour of a change back from
// daylight saving, replayed in that zone and after the zone changed.
TEST_F(SyncEngineTest, RecordedTimesArriveUnchangedAcrossAFallBackAndAZoneChange) {
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray savedZone = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        if (hadZone)
            setZone(savedZone);
        else {
            qunsetenv("TZ");
            tzset();
        }
    });
    const QDateTime fallBack =
        QDateTime::fromSecsSinceEpoch((QDateTime::currentSecsSinceEpoch() - 2 * 3600) / 60 * 60, Qt::UTC);
    const QDateTime checkIn = fallBack.addSecs(-90 * 60);
    const QDateTime checkOut = fallBack.addSecs(30 * 60);  // the repeated hour, second time round
    const QByteArray zone = zoneFallingBackAt(fallBack);

    const struct {
        const char* name;
        const char* replayZone;
    } cases[] = {{"replayed in the zone it was written in", nullptr}, {"replayed after the zone changed", "JST-9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setZone(zone);
        // The zone does what the test means: the same wall clock twice.
        ASSERT_EQ(checkOut.toLocalTime().offsetFromUtc(), -3 * 3600);
        ASSERT_EQ(checkOut.addSecs(-3600).toLocalTime().offsetFromUtc(), -2 * 3600);
        ASSERT_EQ(checkOut.toLocalTime().time(), checkOut.addSecs(-3600).toLocalTime().time());

        auto clock = std::make_shared<FakeClock>(checkIn.toLocalTime());
        Session device(*db, service->url(), service->caFile(), token, userId, clock);
        service->offline(true);
        const auto record = device.checkIn();
        clock->set(checkOut.toLocalTime());
        device.checkOut(record.id);
        service->offline(false);
        if (c.replayZone) setZone(c.replayZone);

        makeEngine(std::chrono::seconds(1), std::nullopt, &device);
        run(engine->trigger());
        EXPECT_TRUE(outbox().isEmpty());
        const Json onService = service->records(record.id);
        ASSERT_EQ(onService.size(), 1u);
        EXPECT_EQ(serviceTime(onService[0]["check_in_at"]), checkIn);
        EXPECT_EQ(serviceTime(onService[0]["check_out_at"]), checkOut);
        // The next case records the same hours again.
        service->control("POST", "/records/" + text(onService[0]["id"]).toStdString() + "/void");
    }
}

namespace {

// A file as an earlier build left it, with an unsent stay of the worker:
// schema 3 (no face columns) is carried over; schema 2 (no tenant column)
// is set aside as attendance_records_v2_kept.
void writeOldFile(const QString& path, int version, const QString& recordId, const QString& userId,
                  const QDateTime& in, const QDateTime& out, std::optional<QString> remoteId) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    const bool tenant = version >= 3;
    db.exec(std::string("CREATE TABLE attendance_records_table (id TEXT NOT NULL PRIMARY KEY, ") +
            (tenant ? "tenant_id TEXT NOT NULL, " : "") +
            "site_id TEXT NOT NULL, check_in_point_id TEXT, user_id TEXT NOT NULL, check_in_at INTEGER NOT NULL, "
            "check_out_at INTEGER, method TEXT NOT NULL, check_in_lat REAL, check_in_lng REAL, remote_id TEXT, "
            "is_synced INTEGER NOT NULL DEFAULT 0)");
    SQLite::Statement row(db, std::string("INSERT INTO attendance_records_table VALUES (?, ") + (tenant ? "'1', " : "") +
                                  "'15', NULL, ?, ?, ?, 'gps', NULL, NULL, ?, 0)");
    row.bind(1, recordId.toStdString());
    row.bind(2, userId.toStdString());
    row.bind(3, static_cast<int64_t>(in.toSecsSinceEpoch()));
    row.bind(4, static_cast<int64_t>(out.toSecsSinceEpoch()));
    if (remoteId) row.bind(5, remoteId->toStdString());
    row.exec();
    db.exec("CREATE TABLE outbox_table (id INTEGER PRIMARY KEY AUTOINCREMENT, feature TEXT NOT NULL, "
            "operation TEXT NOT NULL, payload TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending', "
            "attempts INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)");
    SQLite::Statement entry(db, "INSERT INTO outbox_table (feature, operation, payload, created_at) VALUES "
                                "('attendance', ?, ?, 0)");
    if (!remoteId) {
        Json checkIn = checkInBody(recordId);
        checkIn["check_in_at"] = in.toUTC().toString(Qt::ISODateWithMs).toStdString();
        entry.bind(1, "check_in");
        entry.bind(2, checkIn.dump());
        entry.exec();
        entry.reset();
    }
    // The check-out payload as older builds wrote it: local time, no offset.
    Json checkOut = {{"record_id", recordId.toStdString()},
                     {"check_out_at", out.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString()}};
    entry.bind(1, "check_out");
    entry.bind(2, checkOut.dump());
    entry.exec();
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

}  // namespace

TEST_F(SyncEngineTest, UnsentStaysCarriedThroughAMigrationReachTheServiceOrAreParked) {
    const QDateTime in = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 2 * 3600, Qt::UTC);
    const QDateTime out = in.addSecs(3600);
    const QString carried = AttendanceRepositoryImpl::randomUuid();
    const QString keptAside = AttendanceRepositoryImpl::randomUuid();
    // The stay set aside was checked in online: the service knows it open.
    const QString keptRemote = run(session->remote->checkIn(checkInBody(keptAside)));

    const struct {
        const char* name;
        int version;
        QString recordId;
        std::optional<QString> remoteId;
    } cases[] = {{"set aside", 2, keptAside, keptRemote}, {"carried over", 3, carried, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dropEngine();
        session.reset();
        run(db->close());
        const QString path = _dir.filePath(QStringLiteral("vx_go.sqlite"));
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
        writeOldFile(path, c.version, c.recordId, userId, in, out, c.remoteId);
        db = std::make_unique<AppDatabase>(openConnectionAt(path, appDatabaseSchema()));
        session = std::make_unique<Session>(*db, service->url(), service->caFile(), token, userId);
        makeEngine(std::chrono::seconds(1), session->owner());
        run(engine->trigger());

        const Json onService = service->records(c.recordId);
        ASSERT_EQ(onService.size(), 1u);
        if (!c.remoteId) {
            EXPECT_TRUE(outbox().isEmpty());
            EXPECT_EQ(onService[0]["status"], "closed");
            EXPECT_EQ(serviceTime(onService[0]["check_in_at"]), in);
            EXPECT_EQ(serviceTime(onService[0]["check_out_at"]), out);
            EXPECT_TRUE(row(c.recordId).isSynced);
        } else {
            // Its row is not in the table the engine reads: the check-out is
            // parked where support staff see it, not deleted as "record gone".
            const auto left = outbox();
            ASSERT_EQ(left.size(), 1);
            EXPECT_EQ(left[0].operation, QStringLiteral("check_out"));
            EXPECT_EQ(left[0].status, QStringLiteral("failed"));
            EXPECT_EQ(onService[0]["status"], "open");
            // Voided, so that the carried stay's check-in is not refused as a
            // second open stay.
            service->control("POST", "/records/" + text(onService[0]["id"]).toStdString() + "/void");
        }
    }
}

// A stay a migration set aside without its tenant names no owner: sent,
// it would count for whoever is signed in. It is parked where support staff
// see it, and "Sincronizar" does not bring it back.
TEST_F(SyncEngineTest, AnEntryWhoseRowNamesNoOwnerIsParkedAndNeverSent) {
    const QDateTime in = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 2 * 3600, Qt::UTC);
    const QString orphan = AttendanceRepositoryImpl::randomUuid();
    dropEngine();
    session.reset();
    run(db->close());
    const QString path = _dir.filePath(QStringLiteral("vx_go.sqlite"));
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    writeOldFile(path, 2, orphan, userId, in, in.addSecs(3600), std::nullopt);
    db = std::make_unique<AppDatabase>(openConnectionAt(path, appDatabaseSchema()));
    session = std::make_unique<Session>(*db, service->url(), service->caFile(), token, userId);
    makeEngine(std::chrono::seconds(1), session->owner());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a pass" : "Sincronizar");
        run(round == 0 ? engine->trigger() : engine->synchroniseNow());
        EXPECT_EQ(service->requests(kCheckInRoute), 0);
        EXPECT_TRUE(service->records(orphan).empty());
        const auto left = outbox();
        ASSERT_EQ(left.size(), 2);
        EXPECT_EQ(left[0].operation, QStringLiteral("check_in"));
        for (const auto& entry : left) EXPECT_EQ(entry.status, QStringLiteral("failed")) << entry.operation.toStdString();
    }
    const QString report = run(databaseStatusReport(*db));
    EXPECT_TRUE(report.contains(QStringLiteral("operation check_in  status failed"))) << report.toStdString();
}
