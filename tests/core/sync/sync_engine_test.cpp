// The sync engine against the reference service and its fault switches, on
// real SQLite files. Tests that let the retry timer drive passes shorten the
// engine's second; the delay the engine chose is read back in seconds.

#include "core/database/status_report.h"
#include "core/update/update_bridge.h"
#include "core/update/update_cubit.h"
#include "sync_fixture.h"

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

TEST_F(SyncEngineTest, EachKindOfRefusalCountsOneAttemptAndBacksOff) {
    const struct {
        const char* name;
        Json faults;
        qint64 attempts;
    } cases[] = {
        {"offline: no answer, no attempt", {{"offline", true}}, 0},
        {"500", {{"fail_status", 500}, {"fail_path", kCheckInPath}}, 1},
        {"401", {{"force_401", true}}, 1},
    };
    service->offline(true);
    const auto record = session->checkIn();
    service->offline(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->reset();
        service->faults(c.faults);
        setEntry(outbox()[0].id, "pending", 0);
        run(engine->trigger());
        ASSERT_EQ(outbox().size(), 1);
        EXPECT_EQ(outbox()[0].attempts, c.attempts);
        EXPECT_EQ(outbox()[0].status, QStringLiteral("pending"));
        EXPECT_EQ(engine->scheduledRetrySeconds(), 4);
        EXPECT_FALSE(row(record.id).remoteId.has_value());
    }
    EXPECT_EQ(service->records(record.id).size(), 0u);
}

TEST_F(SyncEngineTest, AFailedCheckInHoldsItsCheckOutBackAndRetriesInFourSeconds) {
    makeEngine(std::chrono::milliseconds(250));
    const auto record = queuedStay();
    service->faults({{"fail_status", 500}, {"fail_path", kCheckInPath}});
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
    service->faults({{"fail_status", 500}, {"fail_path", kCheckInPath}});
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

TEST_F(SyncEngineTest, ACheckOutBehindAFailedCheckInStopsEveryPassUntilAFlush) {
    const auto record = queuedStay();
    setEntry(outbox()[0].id, "failed", 3);
    makeEngine(std::chrono::milliseconds(20));

    run(engine->trigger());
    EXPECT_EQ(outbox().size(), 2);
    EXPECT_EQ(engine->scheduledRetrySeconds(), 2);
    ASSERT_TRUE(waitUntil([&] { return engine->passesStarted() >= 3; }));
    EXPECT_EQ(outbox()[1].attempts, 0);
    EXPECT_EQ(service->requests(kCheckOutRoute), 0);

    makeEngine(std::chrono::seconds(1));  // no retry timer racing the flush
    EXPECT_EQ(run(engine->flush()), 0);
    EXPECT_TRUE(row(record.id).isSynced);
    EXPECT_EQ(service->records(record.id)[0]["status"], "closed");
}

TEST_F(SyncEngineTest, FlushAnswersWhatIsLeft) {
    EXPECT_EQ(run(engine->flush()), 0) << "empty outbox";

    service->offline(true);
    session->checkIn();
    service->offline(false);
    service->faults({{"fail_status", 500}, {"fail_path", kCheckInPath}});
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
    EXPECT_EQ(run(db->workOrdersTable.count()), 0) << "the local rows are not touched";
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

TEST_F(SyncEngineTest, DisposingDuringAPassLetsItFinishAndStartsNothingMore) {
    const auto record = queuedStay();
    service->faults({{"latency_ms", 200}, {"fail_status", 500}, {"fail_path", kCheckInPath}});
    engine->start();
    ASSERT_TRUE(engine->isRunning());
    run(engine->dispose());
    std::weak_ptr<SyncEngine> weak = engine;
    engine.reset();  // the session lets go while the request is out

    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(outbox()[0].attempts, 1) << "the running pass finished";
    connectivity->set({ConnectionKind::Wifi});
    EXPECT_FALSE(waitUntil([&] { return outbox()[0].attempts > 1; }, std::chrono::milliseconds(300)))
        << "neither a retry nor connectivity starts a pass after disposal";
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
