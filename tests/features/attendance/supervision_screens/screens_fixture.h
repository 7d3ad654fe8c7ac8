/*
 * Runs the attendance screens inside a small QML window so that tests can drive them as a user
 * would. A test sets up the fakes and permissions first, then calls window() and screens(), and
 * passes the result to an opener. The opener's page request reaches the window through the shared
 * Navigator, which looks up the component for the view model and pushes it on the stack. Lookups
 * by object name, clicks, keys and text reads then work on that live window. Data comes from
 * coroutines that pause on timers, so results arrive while the event loop runs, and a test waits
 * for an item before reading it.
 */
#pragma once

// A session's attendance screens over the real state machines and the
// in-memory substitutes (with short delays), in a small window that opens
// pages by their view model's type the way the application window does.

#include "app/components/navigator.h"
#include "app/components/snack_bar_host.h"
#include "core/error/failure.h"
#include "core/location/location_service.h"
#include "core/platform/clock.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/qr_host/data/qr_host_remote_datasource.h"
#include "features/attendance/qr_host/data/qr_host_repository_impl.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "features/attendance/supervision/data/supervisor_remote_datasource.h"
#include "features/attendance/supervision/data/supervisor_repository_impl.h"
#include "support/session_rights.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "features/attendance/supervision/presentation/ui/supervision_openers.h"
#include "features/attendance/team/data/team_remote_datasource.h"
#include "features/attendance/team/data/team_repository_impl.h"
#include "features/attendance/team/presentation/team_bloc.h"
#include "features/attendance/team/presentation/ui/team_view_model.h"
#include "support/accessibility_check.h"
#include "support/fake_position_source.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vxgo::test {

using namespace std::chrono_literals;

// A precise pause for the fakes below.
inline QCoro::Task<> pauseFor(std::chrono::milliseconds delay) {
    // The timer lives in the coroutine's frame, so it survives the suspension. A precise timer is
    // asked for because Qt's default coarse type may be some 5% off. With a delay of 0 the caller
    // still resumes from the event loop, not at once.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// Sites and points as a test sets them; a failure message makes the reads
// fail.
struct FakeSites : SiteRepository, CheckInPointRepository {
    QList<Site> sites;
    QList<CheckInPoint> points;  // of every site; filtered by site id
    // The first message fails the site reads, the second the point reads, so one can fail while
    // the other succeeds. Both are checked after the pause, so a change made while a read is
    // pending still affects that read.
    QString failure, pointsFailure;
    std::chrono::milliseconds delay{5};

    QCoro::Task<Result<QList<Site>>> getSites() override {
        co_await pauseFor(delay);
        if (!failure.isEmpty()) co_return Result<QList<Site>>::failure(ServerFailure{failure});
        co_return Result<QList<Site>>::success(sites);
    }
    QCoro::Task<Result<QList<Site>>> refreshSites() override { return getSites(); }
    // The id is taken by value because the coroutine uses it after suspending, when a caller's
    // temporary could be gone. A site without points gives a successful empty list, not a failure.
    QCoro::Task<Result<QList<CheckInPoint>>> getBySite(QString siteId) override {
        co_await pauseFor(delay);
        if (!pointsFailure.isEmpty())
            co_return Result<QList<CheckInPoint>>::failure(ServerFailure{pointsFailure});
        QList<CheckInPoint> found;
        for (const auto& point : points)
            if (point.siteId == siteId) found.append(point);
        co_return Result<QList<CheckInPoint>>::success(found);
    }
};

// A dashboard whose reads fail, for the error screens.
struct FailingSupervisorRepository : SupervisorRepository {
    // Both calls fail with this text and without pausing, so the failure is ready as soon as the
    // call returns.
    QString message = QStringLiteral("No se pudo cargar la supervisión");
    QCoro::Task<Result<QList<ActiveAttendance>>> getRecords() override {
        co_return Result<QList<ActiveAttendance>>::failure(ServerFailure{message});
    }
    QCoro::Task<Result<void>> closeRecord(QString) override { co_return Result<void>::failure(ServerFailure{message}); }
};

// A position fix that takes a while, so the validating state can be seen.
struct SlowPositionSource : FakePositionSource {
    std::chrono::milliseconds delay{0};
    QCoro::Task<GeoPosition> currentPosition() override {
        // Counted before the pause, so a test can see that a fix was asked for while it is still
        // pending. The error and the position are read after it, so they can be changed in the
        // meantime.
        ++fixes;
        co_await pauseFor(delay);
        // The stored exception leaves through the task and is thrown again in whichever coroutine
        // awaits it.
        if (fixError) std::rethrow_exception(fixError);
        co_return position;
    }
};

inline const QString kQrSecret =
    QStringLiteral("screens-test-secret-of-the-qr-host-substitute-0123456789abcdefghij");  // 66 characters

inline CheckInPoint testPoint(QString id = QStringLiteral("p1"), QString siteId = QStringLiteral("s1")) {
    // The defaults fit the data of SetUp: tenant t1 and site s1, with a radius of 50 metres around
    // the coordinates.
    CheckInPoint point;
    point.id = std::move(id);
    point.tenantId = QStringLiteral("t1");
    point.siteId = std::move(siteId);
    point.name = QStringLiteral("Entrada principal");
    point.lat = 4.6097;
    point.lng = -74.0817;
    point.radiusMeters = 50;
    return point;
}

// A latitude `meters` north of the point (same longitude).
inline double latitudeNorthOf(const CheckInPoint& point, double meters) {
    // One degree of latitude is radius * pi / 180 metres, about 111.2 km on Earth, so 50 metres
    // add about 0.00045 degrees. The radius is the location service's own constant, so the two
    // cannot drift apart. Negative metres go south.
    return point.lat + meters / (LocationService::kEarthRadiusMeters * M_PI / 180.0);
}

// Holds the fakes, state machines and window of one test. The fakes are ready after construction,
// while the state machines and the engine are built on first use, so replace a fake or repository
// before the first call of screens().
class SessionScreens : public ::testing::Test {
protected:
    // 10:00:03 local time on a fixed day.
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 3)));

    // Takes the clock declared above; members are initialised in declaration order, so the clock
    // has to stay first.
    std::shared_ptr<SupervisorRemoteDatasourceMock> supervisorRemote =
        std::make_shared<SupervisorRemoteDatasourceMock>(clock, SupervisorMockOptions{5ms, 5ms});
    // Read once, when screens() builds the dashboard's state machine. A test that wants failing
    // reads puts another repository here before that; a later swap has no effect.
    std::shared_ptr<SupervisorRepository> supervisorRepository =
        std::make_shared<SupervisorRepositoryImpl>(supervisorRemote);
    std::shared_ptr<TeamRemoteDatasource> teamRemote =
        std::make_shared<TeamRemoteDatasourceMock>(TeamMockOptions{5ms, 5ms, 5ms});
    // One object serves as both the site and the point repository, so both state machines read the
    // same lists.
    std::shared_ptr<FakeSites> sites = std::make_shared<FakeSites>();
    std::shared_ptr<SlowPositionSource> position = std::make_shared<SlowPositionSource>();

    // These five are null until screens() has run, which TearDown allows for.
    std::shared_ptr<SupervisorDashboardBloc> supervisorBloc;
    std::shared_ptr<TeamBloc> teamBloc;
    std::shared_ptr<QrHostBloc> qrHostBloc;
    std::shared_ptr<SiteBloc> siteBloc;
    std::shared_ptr<CheckInPointBloc> pointBloc;

    // The screens and the QML window hold plain pointers to these two, so they must outlive both.
    // They are declared before the engine for that reason: it is destroyed first.
    SnackBarHost messages;
    Navigator navigator;
    // Copied by each call of screens(), so change the list before that call.
    QStringList permissions{QStringLiteral("attendance.read"), QStringLiteral("attendance.close"),
                            QStringLiteral("attendance.check_in_point.qr_host"), QStringLiteral("user.manage")};
    int signOuts = 0;
    std::unique_ptr<QQmlApplicationEngine> engine;

    void SetUp() override {
        // Both points belong to s1, which leaves s2 as the site with an empty point list.
        sites->sites = {Site{QStringLiteral("s1"), QStringLiteral("t1"), QStringLiteral("Sitio Centro Comercial Norte")},
                        Site{QStringLiteral("s2"), QStringLiteral("t1"), QStringLiteral("Residencial Las Palmas")}};
        CheckInPoint second = testPoint(QStringLiteral("p2"));
        second.name = QStringLiteral("Acceso bodega");
        sites->points = {testPoint(), second};
        const auto point = testPoint();
        // The device starts exactly on the first point, at distance zero. Tests can move it away
        // with latitudeNorthOf.
        position->position.latitude = point.lat;
        position->position.longitude = point.lng;
    }

    // Builds the state machines (once) and the screens' shared objects.
    AttendanceScreensPtr screens() {
        // This one pointer stands for all five: they are created together, so a second call shares
        // the same state machines and their current state.
        if (!supervisorBloc) {
            supervisorBloc = SupervisorDashboardBloc::create<SupervisorDashboardBloc>(
                std::make_shared<SupervisorUseCases>(supervisorRepository));
            teamBloc = TeamBloc::create<TeamBloc>(
                std::make_shared<TeamUseCases>(std::make_shared<TeamRepositoryImpl>(teamRemote)));
            qrHostBloc = QrHostBloc::create<QrHostBloc>(
                std::make_shared<QrHostUseCases>(std::make_shared<QrHostRepositoryImpl>(
                    std::make_shared<QrHostRemoteDatasourceMock>(kQrSecret, clock, QrHostMockOptions{5ms, 5ms}))));
            siteBloc = SiteBloc::create<SiteBloc>(std::make_shared<SiteUseCases>(sites));
            pointBloc = CheckInPointBloc::create<CheckInPointBloc>(std::make_shared<CheckInPointUseCases>(sites));
        }
        auto s = std::make_shared<AttendanceScreens>();
        s->userId = QStringLiteral("7");
        s->displayName = QStringLiteral("Sofía Navarro");
        // Both checks below capture this copy, so they agree with each other and do not follow
        // later edits of the fixture's list.
        const QStringList held = permissions;
        s->can = [held](const QString& permission) { return held.contains(permission); };
        s->canManageTeam = [held] { return sessionHolding(held).canManageTeam(); };
        s->siteBloc = siteBloc;
        s->checkInPointBloc = pointBloc;
        s->supervisorBloc = supervisorBloc;
        s->qrHostBloc = qrHostBloc;
        s->teamBloc = teamBloc;
        s->location = std::make_shared<LocationService>(position);
        s->clock = clock;
        // Captures the fixture itself, so the screens must not sign out after the test object is
        // gone.
        s->signOut = [this] { ++signOuts; };
        s->messages = &messages;
        s->navigator = &navigator;
        return s;
    }

    // The window, with its page stack and message area.
    // `withAttendance`: the attendance module is imported too (the
    // work-order screens need only their own).
    QQuickWindow* window(int width = 1024, int height = 720, bool withAttendance = true) {
        // The engine is built once. Later calls resize and activate the same window, and their
        // withAttendance value is ignored.
        if (!engine) {
            engine = std::make_unique<QQmlApplicationEngine>();
            engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
            // The window declares both as required properties, so without these initial values it
            // would not be created.
            engine->setInitialProperties({{"pages", QVariant::fromValue(&navigator)},
                                          {"messages", QVariant::fromValue(&messages)}});
            // The words ATTENDANCE_IMPORT, REGISTRIES and LOOKUP are placeholders filled in below
            // before loading. The stack's transitions are null so that pages swap at once, without
            // an animation to wait for. Its empty first item stays in place, since pops are
            // allowed just above depth 1.
            QByteArray qml = QByteArrayLiteral(R"QML(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vxgo.Components
ATTENDANCE_IMPORT
import Vxgo.WorkOrders

ApplicationWindow {
    id: window
    required property Navigator pages
    required property SnackBarHost messages
    visible: true
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    color: Theme.background
    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.background
    Material.foreground: Theme.text

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: Item {}
        pushEnter: null; pushExit: null; popEnter: null; popExit: null
        replaceEnter: null; replaceExit: null
    }
    SnackBar { anchors.fill: parent; host: window.messages }
    WorkOrderPages { id: workOrderPages }
    REGISTRIES

    Connections {
        target: window.pages
        function onPushRequested(viewModel) {
            const component = LOOKUP
            const item = stack.push(component, { viewModel: viewModel })
            window.pages.adopt(viewModel, item)
        }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
    }
    Shortcut {
        sequences: [StandardKey.Back, "Escape"]
        enabled: stack.depth > 1
        onActivated: stack.pop()
    }
}
)QML");
            // The three replacements must agree on withAttendance: a registry named without its
            // import, or looked up without being declared, would break the window's QML.
            qml.replace("ATTENDANCE_IMPORT",
                        withAttendance ? "import Vxgo.Attendance\nimport Vxgo.Supervision\nimport Vxgo.QrHost\nimport Vxgo.Team"
                                       : "");
            qml.replace("REGISTRIES", withAttendance ? "SupervisionPages { id: supervisionPages }\n"
                                                       "    QrHostPages { id: qrHostPages }\n"
                                                       "    TeamPages { id: teamPages }"
                                                     : "");
            qml.replace("LOOKUP", withAttendance
                                      ? "supervisionPages.component(viewModel) ?? qrHostPages.component(viewModel)"
                                        " ?? teamPages.component(viewModel) ?? workOrderPages.component(viewModel)"
                                      : "workOrderPages.component(viewModel)");
            engine->loadData(qml, QUrl(QStringLiteral("qrc:/screens_test/Window.qml")));
        }
        // A QML error leaves no root object and gives null here, so tests assert the result before
        // going on.
        auto* w = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        if (w) {
            w->resize(width, height);
            // Activation is requested, not awaited; a test that depends on the active window has
            // to wait for it.
            w->requestActivate();
        }
        return w;
    }

    // Needs a window() call that succeeded: the engine is dereferenced and the first root object
    // taken without a check.
    QQuickWindow* win() const { return qobject_cast<QQuickWindow*>(engine->rootObjects().first()); }

    static QObject* findIn(QQuickItem* item, const QString& name) {
        // Visibility in Qt Quick includes the ancestors', so a hidden item rules out its whole
        // subtree. Depth first, the first match wins.
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = findIn(child, name)) return found;
        return nullptr;
    }
    // A visible item by name; popups live in the window's overlay.
    QObject* find(const QString& name) const {
        auto* root = win()->contentItem();
        if (auto* item = findIn(root->parentItem() ? root->parentItem() : root, name)) return item;
        // A dialog is no item: it is found while it is shown.
        for (auto* popup : win()->findChildren<QObject*>(name))
            if (popup->inherits("QQuickPopup") && popup->property("visible").toBool()) return popup;
        return nullptr;
    }
    QObject* find(const char* name) const { return find(QString::fromUtf8(name)); }
    bool waitFor(const char* name) const {
        // Gives false when the wait runs out, so the result has to be asserted.
        return waitUntil([&] { return find(name) != nullptr; });
    }
    bool waitGone(const char* name) const {
        // Also true for an item that is merely hidden or was not there to begin with, so wait for
        // it to appear first.
        return waitUntil([&] { return find(name) == nullptr; });
    }
    QString text(const char* name) const {
        auto* o = find(name);
        // A missing item and an empty text both give an empty string.
        return o ? o->property("text").toString() : QString();
    }
    // Every visible item of that name under `within`.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
        if (!item || !item->isVisible()) return;
        // The walk goes on below a match, so nested items of the same name are collected too,
        // parents first.
        if (item->objectName() == name) out.append(item);
        for (auto* child : item->childItems()) collect(child, name, out);
    }
    QStringList texts(const char* name) const {
        QList<QQuickItem*> items;
        collect(win()->contentItem(), QString::fromUtf8(name), items);
        QStringList out;
        for (auto* item : items) out << item->property("text").toString();
        return out;
    }
    void click(const char* name) {
        auto* o = find(name);
        // A fatal assertion in a helper leaves just the helper; the test itself carries on.
        ASSERT_NE(o, nullptr) << name;
        // Emits the signal by name, without a pointer event, so it works even where the control is
        // disabled or covered. Use tap() when that matters.
        QMetaObject::invokeMethod(o, "clicked");
    }
    // A real mouse click in the middle of a visible item.
    void tap(const char* name) {
        // The cast also turns a dialog into null, since a popup is no item, and the assertion then
        // fails.
        auto* item = qobject_cast<QQuickItem*>(find(name));
        ASSERT_NE(item, nullptr) << name;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The events carry no text, so this suits keys such as Tab or Enter, not typing letters
        // into a field. They are delivered before the function returns.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(win(), &press);
        QCoreApplication::sendEvent(win(), &release);
    }
    // Lets pending layout and painting settle.
    static void settle() {
        // The condition is never met, so the event loop runs for the full 150 ms.
        waitUntil([] { return false; }, 150ms);
    }
    void snapshot(const QString& name) const {
        // Without the variable this returns before settling, so a test must not rely on a snapshot
        // for its waiting.
        if (qEnvironmentVariableIsEmpty("VXGO_SCREENSHOTS")) return;
        settle();
        const QString dir = qEnvironmentVariable("VXGO_SCREENSHOTS");
        QDir().mkpath(dir);
        win()->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Unnamed controls, and the texts a screen reader would not find.
    std::string accessibilityOf(const QStringList& mustRead) const {
        // A dialog fading in reads as hidden (its opacity starts at zero):
        // the walk once every dialog shown has finished opening.
        waitUntil([&] {
            // Shown but not yet opened means still fading in. If the wait runs out, the walk goes
            // ahead anyway.
            for (auto* popup : win()->findChildren<QObject*>())
                if (popup->inherits("QQuickPopup") && popup->property("visible").toBool() &&
                    !popup->property("opened").toBool())
                    return false;
            return true;
        });
        // Both kinds of problem are joined one per line; an empty result means none was found.
        QStringList problems = accessibilityProblems(win());
        for (const auto& text : unreadTexts(win(), mustRead)) problems << QStringLiteral("not read: ") + text;
        return problems.join(QLatin1Char('\n')).toStdString();
    }

    void TearDown() override {
        // The QML goes first, while the state machines, navigator and message host it is bound to
        // still exist.
        engine.reset();
        if (qrHostBloc) qrHostBloc->close();
        // Let running handlers finish before the state machines go.
        waitUntil([&] {
            // State machines that were not built count as finished. The wait keeps the event loop
            // running, which the paused fakes need in order to resume and end their handlers.
            return (!supervisorBloc || supervisorBloc->runningHandlers() == 0) &&
                   (!teamBloc || teamBloc->runningHandlers() == 0) &&
                   (!qrHostBloc || qrHostBloc->runningHandlers() == 0) &&
                   (!siteBloc || siteBloc->runningHandlers() == 0) && (!pointBloc || pointBloc->runningHandlers() == 0);
        });
    }
};

}  // namespace vxgo::test
