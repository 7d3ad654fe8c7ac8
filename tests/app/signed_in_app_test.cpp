// The composition of a signed-in session: what is built, the first loads by
// role, the engine and the update state machine's flush, and the teardown.

#include "app/signed_in_app.h"
#include "app/ui_fakes.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/update/update_bridge.h"
#include "core/update/update_cubit.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "features/work_orders/presentation/work_orders_bloc.h"
#include "support/loopback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

class SignedInAppTest : public ::testing::Test {
protected:
    SignedInAppTest() {
        db = std::make_unique<AppDatabase>(openConnectionAt(dir.filePath(QStringLiteral("vx_go.sqlite"))));
        ServiceClientConfig config;
        config.baseUrl = QUrl(closedPortOrigin());  // every request fails at once
        config.log = [](const QByteArray&) {};
        services.database = db.get();
        services.serviceClient = createHttpClient(config, std::make_shared<InMemorySecureStore>());
        services.updateCubit = update;
        services.connectivity = connectivity;
        services.clock = clock;
    }
    ~SignedInAppTest() override {
        update->close();
        waitUntil([] { return false; }, std::chrono::milliseconds(50));  // let failed loads settle
        runTask(db->close());
    }

    template <class T>
    static T runTask(QCoro::Task<T> task) {
        return vxgo::waitFor(std::move(task));
    }

    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 12), QTime(15, 30)));
    std::shared_ptr<UpdateCubit> update =
        UpdateCubit::create<UpdateCubit>(connectivity, std::make_shared<NoopUpdateBridge>());
    AuthWorld auth;
    SessionServices services;
};

}  // namespace

TEST_F(SignedInAppTest, AWorkerStartsWithSitesAHistoryOfTheLastWeekAndASyncPass) {
    SignedInApp app(demoSession(), auth.auth, services);
    const AttendanceScreens& s = *app.attendance();

    EXPECT_TRUE(std::holds_alternative<SiteLoading>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<CheckInPointInitial>(s.checkInPointBloc->state())) << "no event at sign-in";
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryLoading>(s.historyBloc->state()));
    EXPECT_TRUE(std::holds_alternative<SupervisorInitial>(s.supervisorBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
    EXPECT_TRUE(update->hasFlush());
    EXPECT_EQ(s.userId, QStringLiteral("7"));

    // The default range: today at midnight and the six days before.
    const HistoryRange range = defaultHistoryRange(clock->now());
    EXPECT_EQ(range.end, QDateTime(QDate(2025, 3, 12), QTime(0, 0)));
    EXPECT_EQ(range.start, QDateTime(QDate(2025, 3, 6), QTime(0, 0)));
}

// A session restored at start makes no request before the window's first
// screen is drawn: the loads and the engine begin then, once.
TEST_F(SignedInAppTest, ARestoredSessionBeginsItsLoadsOnceTheFirstScreenIsDrawn) {
    std::vector<std::function<void()>> waiting;
    services.whenFirstScreenDrawn = [&](std::function<void()> work) { waiting.push_back(std::move(work)); };
    SignedInApp app(demoSession(), auth.auth, services);
    const AttendanceScreens& s = *app.attendance();
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(std::holds_alternative<SiteInitial>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryInitial>(s.historyBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 0);

    ASSERT_EQ(waiting.size(), 1u);
    waiting.front()();
    EXPECT_TRUE(std::holds_alternative<SiteLoading>(s.siteBloc->state()));
    EXPECT_TRUE(std::holds_alternative<AttendanceHistoryLoading>(s.historyBloc->state()));
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
    waiting.front()();  // a second call begins nothing more
    EXPECT_EQ(app.syncEngine()->passesStarted(), 1);
}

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
    EXPECT_FALSE(update->hasFlush());
    EXPECT_TRUE(firstEngine->isDisposed());
    EXPECT_TRUE(firstQrHost->isClosed());
    EXPECT_TRUE(firstOrders->isClosed());

    SignedInApp again(demoSession(), auth.auth, services);
    EXPECT_TRUE(update->hasFlush());
    EXPECT_NE(again.syncEngine(), firstEngine);
    EXPECT_NE(again.attendance()->qrHostBloc, firstQrHost);
    EXPECT_FALSE(again.syncEngine()->isDisposed());
}
