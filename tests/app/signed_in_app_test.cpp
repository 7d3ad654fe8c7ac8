// The composition of a signed-in session: what is built, the first loads by
// role, the engine and the update state machine's flush, and the teardown.

#include "app/signed_in_app.h"
#include "app/ui_fakes.h"
#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/update/update_bridge.h"
#include "core/update/update_cubit.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_home_view_model.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/presentation/ui/check_in_view_model.h"
#include "app/components/snack_bar_host.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/fake_position_source.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/supervision/presentation/ui/supervisor_dashboard_view_model.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "features/work_orders/presentation/work_orders_bloc.h"
#include "support/loopback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Builds whole signed-in sessions over a temporary database and checks what each one starts,
// shares and lets go of. The fixture owns the database, clock, connectivity and update cubit and
// passes them through one services value to each session a test builds; its HTTP client points at
// a closed port, so these tests judge what was begun, not what a server answered. The two plain
// tests at the end use a loopback server instead, because they check which requests go out and how
// failures are told. In every test the session must be gone before the database is closed.
class SignedInAppTest : public ::testing::Test {
protected:
    // Position source, messages and whenFirstScreenDrawn keep their defaults here. Without
    // whenFirstScreenDrawn a session begins its loads while it is being constructed, which most
    // tests below rely on.
    SignedInAppTest() {
        db = std::make_unique<AppDatabase>(
            openConnectionAt(dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
        ServiceClientConfig config;
        config.baseUrl = QUrl(closedPortOrigin());  // every request fails at once
        config.log = [](const QByteArray&) {};
        // A raw pointer: the fixture keeps ownership, so the database has to outlive each session
        // built from these services.
        services.database = db.get();
        services.serviceClient = createHttpClient(config, std::make_shared<InMemorySecureStore>());
        services.updateCubit = update;
        services.connectivity = connectivity;
        services.clock = clock;
    }
    // Runs after the test body, so the test's own session is already destroyed. The members are
    // still alive here, which lets late replies finish against an open database before it is
    // closed.
    ~SignedInAppTest() override {
        update->close();
        // The predicate never holds, so this waits the full 50 ms and its false result is ignored.
        // The same idiom is used as a fixed pause elsewhere in these tests.
        waitUntil([] { return false; }, std::chrono::milliseconds(50));  // let failed loads settle
        runTask(db->close());
    }

    template <class T>
    static T runTask(QCoro::Task<T> task) {
        return vxgo::waitFor(std::move(task));
    }

    // Declared first and therefore destroyed last, so the directory is removed only after the
    // database inside it is gone.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    // An afternoon hour on purpose: the default history range must drop the time of day, and 15:30
    // makes a failure to do so visible.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 12), QTime(15, 30)));
    // Initialised from connectivity, so it has to stay declared after it. It outlives the
    // sessions, which is how a test can see whether a session took its flush back.
    std::shared_ptr<UpdateCubit> update =
        UpdateCubit::create<UpdateCubit>(connectivity, std::make_shared<NoopUpdateBridge>());
    AuthWorld auth;
    SessionServices services;
};

}  // namespace

// The states are read straight after construction with no wait in between, so the loads are still
// caught in their loading state even though each request is bound to fail.
TEST_F(SignedInAppTest, AWorkerStartsWithSitesAHistoryOfTheLastWeekAndASyncPass) {
    SignedInApp app(demoSession(), auth.auth, services);
    const AttendanceScreens& s = *app.attendance();

    EXPECT_TRUE(std::holds_alternative<SiteLoading>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<CheckInPointInitial>(s.checkInPointBloc->state())) << "no event at sign-in";
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryLoading>(s.historyBloc->state()));
    EXPECT_TRUE(std::holds_alternative<SupervisorInitial>(s.supervisorBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
    EXPECT_TRUE(update->hasFlush());
    // The same id owns the refused entry in the "Sincronizar" test at the end; changing the demo
    // user means changing that entry too.
    EXPECT_EQ(s.userId, QStringLiteral("7"));

    // The default range: today at midnight and the six days before.
    const HistoryRange range = defaultHistoryRange(clock->now());
    EXPECT_EQ(range.end, QDateTime(QDate(2025, 3, 12), QTime(0, 0)));
    // Six days back from 12 March is 6 March, which makes seven calendar days with today included.
    EXPECT_EQ(range.start, QDateTime(QDate(2025, 3, 6), QTime(0, 0)));
}

// A session restored at start makes no request before the window's first
// screen is drawn: the loads and the engine begin then, once.
TEST_F(SignedInAppTest, ARestoredSessionBeginsItsLoadsOnceTheFirstScreenIsDrawn) {
    std::vector<std::function<void()>> waiting;
    // Stands in for the window: the work is kept instead of run, so the test decides when the
    // first screen counts as drawn. The vector is declared before the session and so outlives it.
    services.whenFirstScreenDrawn = [&](std::function<void()> work) { waiting.push_back(std::move(work)); };
    SignedInApp app(demoSession(), auth.auth, services);
    const AttendanceScreens& s = *app.attendance();
    // Gives anything queued on the event loop time to run, so the checks below also rule out a
    // load that was merely posted for later.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(std::holds_alternative<SiteInitial>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryInitial>(s.historyBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 0);

    // One callback carries all the first loads and the engine's start, rather than one for each.
    ASSERT_EQ(waiting.size(), 1u);
    // Called in place and left in the vector, so that the same callback can be called again below.
    waiting.front()();
    EXPECT_TRUE(std::holds_alternative<SiteLoading>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryLoading>(s.historyBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
    waiting.front()();  // a second call begins nothing more
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
}

// The one right passed here swaps the first load: the dashboard in place of the history. The site
// load and the sync pass are common to both roles.
TEST_F(SignedInAppTest, ASupervisorStartsWithTheDashboardAndNoHistory) {
    SignedInApp app(demoSession({}, {QStringLiteral("attendance.read")}), auth.auth, services);
    const AttendanceScreens& s = *app.attendance();

    EXPECT_TRUE(std::holds_alternative<SiteLoading>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<SupervisorLoading>(s.supervisorBloc->state()));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryInitial>(s.historyBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
    // The substitute answers after its delay: the dashboard loads.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SupervisorLoaded>(s.supervisorBloc->state()); }));
}

// The shared pointers outlive the inner block, so the first session's objects can still be asked
// whether they were closed. The end of that block is the sign-out: destroying the app does the
// teardown.
TEST_F(SignedInAppTest, SignOutLetsGoOfTheFlushAndClosesEverythingAndTheNextSessionIsFresh) {
    std::shared_ptr<SyncEngine> firstEngine;
    std::shared_ptr<QrHostBloc> firstQrHost;
    std::shared_ptr<WorkOrdersBloc> firstOrders;
    {
        SignedInApp app(demoSession(), auth.auth, services);
        firstEngine = app.syncEngine();
        firstQrHost = app.attendance()->qrHostBloc;
        firstOrders = app.workOrdersBloc();
    }
    // The cubit lives on between sessions, so a flush left in it would still point to the work of
    // a session that has ended.
    EXPECT_FALSE(update->hasFlush());
    EXPECT_TRUE(firstEngine->isDisposed());
    EXPECT_TRUE(firstQrHost->isClosed());
    EXPECT_TRUE(firstOrders->isClosed());

    SignedInApp again(demoSession(), auth.auth, services);
    EXPECT_TRUE(update->hasFlush());
    // The first engine and bloc are still held here, so their addresses cannot be reused;
    // different pointers therefore prove new objects.
    EXPECT_NE(again.syncEngine(), firstEngine);
    EXPECT_NE(again.attendance()->qrHostBloc, firstQrHost);
    EXPECT_FALSE(again.syncEngine()->isDisposed());
}

// "Equipo" on the worker's home and the dashboard follow the session's team
// rule: any one of the six rights that manage people or places.
TEST_F(SignedInAppTest, TeamManagementFollowsAnyOfTheSixRightsThatManagePeopleOrPlaces) {
    // Each right is tried alone, so none can hide behind another. "attendance.close" shows that
    // not every attendance right counts, and the null entry stands for a session with no rights.
    const struct {
        const char* right;
        bool team;
    } cases[] = {
        {"attendance.read", true},  {"tenant.admin", true},           {"user.manage", true},
        {"group.manage", true},     {"attendance.site.manage", true}, {"attendance.check_in_point.manage", true},
        {"attendance.close", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right ? c.right : "none");
        const QStringList rights = c.right ? QStringList{QString::fromLatin1(c.right)} : QStringList{};
        SignedInApp app(demoSession({}, rights), auth.auth, services);
        // The rule is a callable that the composition has to set; it is checked before the call
        // because an empty one cannot be called.
        ASSERT_TRUE(app.attendance()->canManageTeam);
        EXPECT_EQ(app.attendance()->canManageTeam(), c.team);
        AttendanceHomeViewModel home(app.attendance());
        EXPECT_EQ(home.canManageTeam(), c.team);
        SupervisorDashboardViewModel dashboard(app.attendance());
        EXPECT_EQ(dashboard.showTeam(), c.team);
        // The loads the session and the pages asked for end before the next.
        ASSERT_TRUE(waitUntil([&] {
            const auto& s = *app.attendance();
            // The sum is zero only when all three blocs are idle. Each round builds a new session
            // over the same database and cubit, so work left running would overlap with the next
            // one.
            return s.supervisorBloc->runningHandlers() + s.historyBloc->runningHandlers() +
                       s.siteBloc->runningHandlers() ==
                   0;
        }));
    }
}

// The check-in page's geofence look-up has a client of its own: its failure,
// a 401 included, shows nothing and signs nobody out. The same failures on
// the check-in itself still sign out (401) and show their message.
TEST(SignedInAppClients, TheGeofenceLookUpIsQuietWhileTheCheckInIsNot) {
    LoopbackServer server;
    server.answer("/api/v1/attendance/sites/7/geofences/status", {401, R"({"message":"Sesión expirada"})"});
    QTemporaryDir dir;
    AppDatabase db(openConnectionAt(dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
    ServiceClientConfig config;
    config.baseUrl = QUrl(server.origin());
    config.log = [](const QByteArray&) {};
    auto client = createHttpClient(config, std::make_shared<InMemorySecureStore>());
    int signOuts = 0;
    // Counts instead of signing out. This and the message interceptor sit on the session's main
    // client, so a look-up sent through that client would raise the count or show a message.
    attachUnauthorizedInterceptor(*client, [&signOuts] { ++signOuts; });
    auto messages = std::make_shared<SnackBarHost>();
    messages->setOnScreen(true);
    attachErrorToastInterceptor(*client, messages, {});

    AuthWorld auth;
    auto position = std::make_shared<FakePositionSource>();
    auto connectivity = std::make_shared<FakeConnectivity>();
    SessionServices services;
    services.database = &db;
    services.serviceClient = client;
    services.connectivity = connectivity;
    services.positionSource = position;
    services.messages = messages.get();
    services.clock = std::make_shared<FakeClock>(QDateTime::currentDateTime());
    {
        SignedInApp app(demoSession(), auth.auth, services);
        Site site;
        site.id = QStringLiteral("7");
        site.name = QStringLiteral("Bodega Central");
        // A 401 would trip the sign-out count and a 500 the message, so the pair covers both
        // interceptors.
        for (int status : {401, 500}) {
            SCOPED_TRACE(status);
            // Set before the page is built, since nothing after the constructor asks for the
            // look-up.
            server.answer("/api/v1/attendance/sites/7/geofences/status", {status, R"({"message":"No"})"});
            messages->removeAll();
            CheckInViewModel page(app.attendance(), site);
            ASSERT_TRUE(waitUntil([&] { return page.bannerKind() == CheckInViewModel::BannerKind::None; }));
            EXPECT_EQ(signOuts, 0);
            EXPECT_FALSE(messages->showing()) << messages->text().toStdString();
        }

        // The refusal is told by the page's notice, in place of the
        // request's own message.
        const struct {
            int status;
            // The running total, not the rise in this round: the counter is never reset, so the
            // 500 has to come first with 0 and the 401 second with 1.
            int signOuts;
            const char* shown;
        } checkIns[] = {{500, 0, "Fallo"}, {401, 1, "Sesión expirada"}};
        for (const auto& c : checkIns) {
            SCOPED_TRACE(c.status);
            // Both rounds send the same body. "Fallo" is shown for the 500, but the 401 must read
            // "Sesión expirada", which shows that its text does not come from the answer.
            server.answer("/api/v1/attendance/records/check-in", {c.status, R"({"message":"Fallo"})"});
            messages->removeAll();
            // The geofence look-up still answers 500 from the loop above, so the check-in is made
            // without a usable geofence answer.
            CheckInViewModel page(app.attendance(), site);
            ASSERT_TRUE(waitUntil([&] { return page.bannerKind() == CheckInViewModel::BannerKind::None; }));
            ASSERT_TRUE(waitUntil([&] { return app.attendance()->attendanceBloc->runningHandlers() == 0; }));
            page.checkInWithGps();
            ASSERT_TRUE(waitUntil([&] { return messages->text() == QString::fromUtf8(c.shown); }))
                << messages->text().toStdString();
            EXPECT_TRUE(messages->isError());
            EXPECT_EQ(signOuts, c.signOuts);
        }
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    vxgo::waitFor(db.close());
}

// The composition gives the engine the session's owner and the home's
// "Sincronizar" the reviving action: at sign-in another user's queued entry
// and this user's refused one stay; "Sincronizar" sends this user's refused
// entry again, and the other user's never.
TEST(SignedInAppWiring, SincronizarRevivesThisUsersRefusedEntryAndNeverSendsAnothersEntry) {
    LoopbackServer server;
    server.answer("/api/v1/attendance/records/check-in", {201, R"({"data":{"id":501}})"});
    QTemporaryDir dir;
    AppDatabase db(openConnectionAt(dir.filePath(QStringLiteral("vx_go.sqlite")), appDatabaseSchema()));
    const QDateTime at = QDateTime::currentDateTime().addSecs(-3600);
    // A check-in of this session's user (7), refused three times, and one of
    // another user (8) of the same tenant, waiting for that user's session.
    struct Queued {
        const char* id;
        const char* user;
        const char* status;
    };
    // Both entries are written before any session exists, so the pass at sign-in already finds
    // them in the queue.
    for (const Queued& q : {Queued{"mine-refused", "7", "failed"}, Queued{"someone-elses", "8", "pending"}}) {
        AttendanceRecordsTableCompanion row;
        row.id = QString::fromLatin1(q.id);
        row.tenantId = QStringLiteral("1");
        row.siteId = QStringLiteral("15");
        row.userId = QString::fromLatin1(q.user);
        row.checkInAt = at;
        row.method = QStringLiteral("gps");
        row.isSynced = false;
        Json payload = {{"client_id", q.id}, {"site_id", "15"}, {"method", "gps"},
                        {"check_in_at", at.toUTC().toString(Qt::ISODateWithMs).toStdString()}};
        AttendanceLocalDatasource local(db);
        vxgo::waitFor(local.checkInTransaction(row, payload));
        OutboxTableCompanion status;
        status.status = QString::fromLatin1(q.status);
        status.attempts = QString::fromLatin1(q.status) == QStringLiteral("failed") ? 3 : 0;
        // The outbox row is found by its exact payload text, and the client_id inside keeps the
        // two rows apart. If the stored text differed from this dump, no row would match and the
        // entry would keep the status it was queued with.
        const Predicate ofThisRecord{"\"payload\" = ?", {QString::fromStdString(payload.dump())}};
        vxgo::waitFor(db.outboxTable.update(ofThisRecord, status));
    }
    // Lists the client_id of each check-in the server received, in order and with repeats, so an
    // entry sent twice would show as two. The path filter leaves out the session's other requests
    // to the same server.
    const auto checkInsSent = [&] {
        QStringList ids;
        for (const auto& r : server.received())
            if (r.path == "/api/v1/attendance/records/check-in")
                ids << QString::fromStdString(Json::parse(r.body)["client_id"].get<std::string>());
        return ids;
    };

    ServiceClientConfig config;
    config.baseUrl = QUrl(server.origin());
    config.log = [](const QByteArray&) {};
    AuthWorld auth;
    SessionServices services;
    services.database = &db;
    services.serviceClient = createHttpClient(config, std::make_shared<InMemorySecureStore>());
    services.connectivity = std::make_shared<FakeConnectivity>();
    services.clock = std::make_shared<FakeClock>(QDateTime::currentDateTime());
    {
        SignedInApp app(demoSession(), auth.auth, services);
        // Waits until the sign-in pass has both started and ended; otherwise an empty list could
        // just mean that nothing had been sent yet.
        ASSERT_TRUE(waitUntil([&] { return app.syncEngine()->passesStarted() == 1 && !app.syncEngine()->isRunning(); }));
        EXPECT_EQ(checkInsSent(), QStringList()) << "neither the refused entry nor another user's goes by itself";

        AttendanceHomeViewModel home(app.attendance());
        home.syncNow();
        // Waiting for the engine as well as the request matters for the count below: the entry
        // leaves the outbox only after its answer is handled. Two were queued and one was sent, so
        // one remains.
        ASSERT_TRUE(waitUntil([&] { return checkInsSent().size() == 1 && !app.syncEngine()->isRunning(); }));
        EXPECT_EQ(checkInsSent(), QStringList{QStringLiteral("mine-refused")});
        EXPECT_EQ(vxgo::waitFor(db.outboxTable.count()), 1) << "another user's entry waits for their session";
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    vxgo::waitFor(db.close());
}
