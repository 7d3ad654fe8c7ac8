#include "app/signed_in_app.h"

#include "app/launcher_view_model.h"
#include "core/location/fixed_position_source.h"
#include "core/location/location_service.h"
#include "core/location/qt_position_source.h"
#include "core/network/interceptors.h"
#include "core/platform/documents_dir.h"
#include "core/platform/clock.h"
#include "core/update/update_cubit.h"
#include "features/attendance/attendance_session.h"
#include "features/attendance/data/geofence_status_api.h"
#include "features/attendance/data/unsent_attendance.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/auth/domain/session.h"
#include "features/auth/presentation/auth_bloc.h"
#include "features/work_orders/presentation/ui/work_order_screens.h"
#include "features/work_orders/presentation/work_orders_bloc.h"
#include "features/work_orders/work_orders_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <utility>

namespace vxgo {

namespace {

// The source the process lends, else a fixed position when the settings
// give one (a computer without a positioning device), else the platform's
// positioning.
std::shared_ptr<LocationService> locationService(const SessionServices& services) {
    std::shared_ptr<PositionSource> source = services.positionSource;
    if (!source && services.settings.fixedPosition)
        source = std::make_shared<FixedPositionSource>(*services.settings.fixedPosition);
    if (!source) source = std::make_shared<QtPositionSource>();
    return std::make_shared<LocationService>(std::move(source));
}

}  // namespace

SignedInApp::SignedInApp(const Session& session, std::shared_ptr<AuthBloc> auth, QObject* parent) : QObject(parent) {
    _buildLauncher(session, std::move(auth));
}

// The order is the order of dependence: each object uses only what was
// built before it. Nothing here waits; the first loads and the engine's
// first pass run once the event loop turns.
SignedInApp::SignedInApp(const Session& session, std::shared_ptr<AuthBloc> auth, const SessionServices& services,
                         QObject* parent)
    : QObject(parent), _updateCubit(services.updateCubit) {
    AppDatabase& db = *services.database;
    const auto clock = services.clock ? services.clock : std::make_shared<const SystemClock>();
    const QString tenantId = session.tenantId;
    const QString userId = QString::number(session.userId);
    std::weak_ptr<AuthBloc> weakAuth = auth;

    // The session's own client on the service client's transport: its
    // requests carry this session's token, whatever the store holds by the
    // time they go, so nothing of this session is sent as the next user's.
    const auto client = createSessionClient(*services.serviceClient, session.accessToken, tenantId);

    // The features, each building its own objects in its own order.
    _attendanceSession = std::make_unique<AttendanceSession>(
        AttendanceSession::Needs{&db, client, tenantId, clock, services.settings.qrSecret});
    _workOrdersSession = std::make_unique<WorkOrdersSession>(WorkOrdersSession::Needs{&db, tenantId, userId, clock});

    // The engine, and its flush lent to the update state machine. It replays
    // only what this user queued: on a shared device, another worker's
    // entries wait for their own session.
    SyncEngine::Options syncOptions = services.syncOptions;
    syncOptions.owner = OutboxOwner{userId, tenantId};
    _syncEngine = SyncEngine::create(db, {_attendanceSession->replayer(), _workOrdersSession->replayer()},
                                     services.connectivity, syncOptions);
    if (_updateCubit) _updateCubit->setFlush(_syncEngine->flushFunction());

    // What the pages share: the features' machines and what the process lends.
    auto screens = _attendanceSession->screens();
    screens->userId = userId;
    screens->displayName = session.displayName;
    screens->tenantId = tenantId;
    screens->can = [session](const QString& permission) { return session.can(permission); };
    screens->canManageTeam = [session] { return session.canManageTeam(); };
    screens->location = locationService(services);
    screens->newGeofenceApi = [service = services.serviceClient, token = session.accessToken, tenantId] {
        return std::make_shared<GeofenceStatusApi>(createQuietSessionClient(*service, token, tenantId));
    };
    screens->scannerImage = services.settings.scannerImage;
    screens->synchronise = _syncEngine->synchroniseFunction();  // revives failed entries first
    screens->unsent = std::make_shared<UnsentAttendance>(db, _syncEngine, userId, tenantId);
    screens->copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    // Beside the database: the place support staff and the worker already know.
    screens->reportsDir = SystemDocumentsDir(services.settings.dataDir).path();
    screens->signOut = [weakAuth] {
        if (auto a = weakAuth.lock()) a->add(AuthLogoutRequested{});
    };
    screens->messages = services.messages;
    screens->navigator = services.navigator;
    _attendance = std::move(screens);
    _workOrders = _workOrdersSession->screens(services.messages, services.navigator);

    _buildLauncher(session, std::move(auth));

    // The first loads by role and the engine's first pass. They make
    // requests and nothing of them is on the launcher, so a session restored
    // at start begins them once the window's first screen is drawn.
    _firstWork = [this, supervisor = session.isSupervisor(), userId, clock] {
        _attendanceSession->beginFirstLoads(supervisor, userId, clock->now());
        _syncEngine->start();
    };
    auto begin = [self = QPointer<SignedInApp>(this)] {
        if (self) self->_beginFirstWork();
    };
    if (services.whenFirstScreenDrawn)
        services.whenFirstScreenDrawn(std::move(begin));
    else
        begin();
}

void SignedInApp::_beginFirstWork() {
    if (auto work = std::exchange(_firstWork, {})) work();
}

void SignedInApp::_buildLauncher(const Session& session, std::shared_ptr<AuthBloc> auth) {
    const Session copy = session;
    std::weak_ptr<AuthBloc> weakAuth = auth;
    LauncherViewModel::Actions actions;
    actions.signOut = [weakAuth] {
        if (auto a = weakAuth.lock()) a->add(AuthLogoutRequested{});
    };
    if (_attendance) {
        AttendanceScreensPtr attendance = _attendance;
        actions.openAttendance = [attendance] { openAttendance(attendance); };
    }
    if (_workOrders) {
        WorkOrderScreensPtr orders = _workOrders;
        actions.openWorkOrders = [orders] { openWorkOrders(orders); };
    }
    _launcher = new LauncherViewModel(
        session.displayName, [copy](const QString& id) { return copy.canAccessApp(id); }, std::move(actions), this);
}

std::shared_ptr<WorkOrdersBloc> SignedInApp::workOrdersBloc() const {
    return _workOrders ? _workOrders->bloc : nullptr;
}

SignedInApp::~SignedInApp() { _teardown(); }

// The reverse of the building: the update state machine lets go of the
// flush first, so no update waits on an engine that is going; the engine
// stops (a running pass finishes on its own); then the machines close in
// the order they were built. Pages still open hold the machines until the
// window closes them; closed machines announce nothing more.
void SignedInApp::_teardown() {
    if (_updateCubit && _syncEngine) _updateCubit->setFlush(std::nullopt);
    if (_syncEngine) _syncEngine->dispose();  // completes at once: it only stops timers and listening
    if (_attendanceSession) _attendanceSession->close();
    if (_workOrdersSession) _workOrdersSession->close();
}

}  // namespace vxgo
