#pragma once

#include "core/platform/settings.h"
#include "core/sync/sync_engine.h"

#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <memory>

namespace vxgo {

class AppDatabase;
class AttendanceSession;
class AuthBloc;
class Clock;
class Connectivity;
class FaceBloc;
class HttpClient;
class LauncherViewModel;
class MessageArea;
class PageNavigator;
class PositionSource;
class QrHostBloc;
class SupervisorDashboardBloc;
class TeamBloc;
class UpdateCubit;
class WorkOrdersBloc;
class WorkOrdersSession;
struct AttendanceScreens;
struct Session;
struct WorkOrderScreens;

// What the process lends to every signed-in session: the database, the
// service client, the update state machine, connectivity, the settings, and
// the window's message area and page stack. All of them outlive a session.
struct SessionServices {
    AppDatabase* database = nullptr;
    std::shared_ptr<HttpClient> serviceClient;
    std::shared_ptr<UpdateCubit> updateCubit;
    std::shared_ptr<Connectivity> connectivity;
    Settings settings;
    MessageArea* messages = nullptr;
    PageNavigator* navigator = nullptr;
    std::shared_ptr<const Clock> clock;   // the system clock when absent
    // Where positions come from; when absent, the fixed position of the
    // settings or else the platform's positioning (tests move it).
    std::shared_ptr<PositionSource> positionSource;
    SyncEngine::Options syncOptions;      // tests shorten the back-off
    // Runs the work now if the window's first screen is drawn, or once it is
    // (at once when absent).
    std::function<void(std::function<void()>)> whenFirstScreenDrawn;
};

// Everything built for one signed-in session, in a fixed order, and undone
// in a fixed order when the session ends (the object is destroyed).
//
// Built: sites, check-in points and attendance (their remote data sources on
// the service client), face enrolment, the dashboard, QR host and team
// substitutes, work orders; the sync engine with the attendance and
// work-order replayers, its flush lent to the update state machine; then
// the first loads by role and the engine's start, at once or once the
// window's first screen is drawn. The launcher opens the pages on these
// objects.
class SignedInApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(vxgo::LauncherViewModel* launcher READ launcher CONSTANT)

public:
    // The launcher alone, opening nothing (the session gate's own tests).
    SignedInApp(const Session& session, std::shared_ptr<AuthBloc> auth, QObject* parent = nullptr);
    // The whole session.
    SignedInApp(const Session& session, std::shared_ptr<AuthBloc> auth, const SessionServices& services,
                QObject* parent = nullptr);
    ~SignedInApp() override;

    LauncherViewModel* launcher() const { return _launcher; }

    // The session's objects (tests, diagnostics).
    std::shared_ptr<const AttendanceScreens> attendance() const { return _attendance; }
    std::shared_ptr<SyncEngine> syncEngine() const { return _syncEngine; }
    std::shared_ptr<WorkOrdersBloc> workOrdersBloc() const;

private:
    void _buildLauncher(const Session& session, std::shared_ptr<AuthBloc> auth);
    void _teardown();
    void _beginFirstWork();

    std::unique_ptr<AttendanceSession> _attendanceSession;
    std::unique_ptr<WorkOrdersSession> _workOrdersSession;
    std::shared_ptr<AttendanceScreens> _attendance;
    std::shared_ptr<WorkOrderScreens> _workOrders;
    std::shared_ptr<SyncEngine> _syncEngine;
    std::function<void()> _firstWork;  // until it has begun
    std::shared_ptr<UpdateCubit> _updateCubit;
    LauncherViewModel* _launcher = nullptr;
};

}  // namespace vxgo
