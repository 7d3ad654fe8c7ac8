/*
 * Wires the attendance objects of one session and hands them out. The constructor builds the
 * stack, then the face, supervisor, QR host and team machines, each on its own use cases,
 * repository and data source. screens() and replayer() give callers new wrappers around those same
 * shared objects, so pages and outbox replay work on the session's state. beginFirstLoads() sends
 * the opening events, and close() ends the machines.
 */
#include "features/attendance/attendance_session.h"

#include "core/platform/clock.h"
#include "features/attendance/attendance_stack.h"
#include "features/attendance/data/attendance_outbox.h"
#include "features/attendance/face/data/face_remote_datasource.h"
#include "features/attendance/face/data/face_repository_impl.h"
#include "features/attendance/face/presentation/face_bloc.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/qr_host/data/qr_host_remote_datasource.h"
#include "features/attendance/qr_host/data/qr_host_repository_impl.h"
#include "features/attendance/qr_host/presentation/qr_host_bloc.h"
#include "features/attendance/supervision/data/supervisor_remote_datasource.h"
#include "features/attendance/supervision/data/supervisor_repository_impl.h"
#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"
#include "features/attendance/supervision/presentation/ui/supervision_openers.h"
#include "features/attendance/team/data/team_remote_datasource.h"
#include "features/attendance/team/data/team_repository_impl.h"
#include "features/attendance/team/presentation/team_bloc.h"
#include "features/attendance/team/presentation/ui/team_view_model.h"

namespace vxgo {

// Members initialise in the order the class declares them, so _clock must stay declared before
// _stack: the stack and the later data sources read the resolved clock, not needs.clock, which may
// be null. needs.database is dereferenced here and must not be null.
AttendanceSession::AttendanceSession(const Needs& needs)
    : _database(needs.database),
      _clock(needs.clock ? needs.clock : std::make_shared<const SystemClock>()),
      _stack(std::make_unique<AttendanceStack>(
          buildAttendanceStack(*needs.database, needs.client, needs.tenantId, _clock))),
      // Its machine waits for a caller: no page sends it events yet, and it
      // lives as long as the session.
      _face(Bloc<FaceEvent, FaceState>::create<FaceBloc>(std::make_shared<FaceUseCases>(
          std::make_shared<FaceRepositoryImpl>(std::make_shared<FaceRemoteDatasourceImpl>(needs.client))))),
      _supervisor(Bloc<SupervisorDashboardEvent, SupervisorDashboardState>::create<SupervisorDashboardBloc>(
          std::make_shared<SupervisorUseCases>(std::make_shared<SupervisorRepositoryImpl>(
              std::make_shared<SupervisorRemoteDatasourceMock>(_clock))))),
      _qrHost(Bloc<QrHostEvent, QrHostState>::create<QrHostBloc>(
          std::make_shared<QrHostUseCases>(std::make_shared<QrHostRepositoryImpl>(
              std::make_shared<QrHostRemoteDatasourceMock>(needs.qrSecret, _clock))))),
      _team(Bloc<TeamEvent, TeamState>::create<TeamBloc>(std::make_shared<TeamUseCases>(
          std::make_shared<TeamRepositoryImpl>(std::make_shared<TeamRemoteDatasourceMock>())))) {}

AttendanceSession::~AttendanceSession() { close(); }

std::shared_ptr<OutboxReplayer> AttendanceSession::replayer() const {
    // Sharing attendanceRemote keeps replayed entries and direct sends on one client.
    return std::make_shared<AttendanceOutboxReplayer>(*_database, _stack->attendanceRemote);
}

std::shared_ptr<AttendanceScreens> AttendanceSession::screens() const {
    auto screens = std::make_shared<AttendanceScreens>();
    screens->siteBloc = _stack->siteBloc;
    screens->checkInPointBloc = _stack->checkInPointBloc;
    screens->attendanceBloc = _stack->attendanceBloc;
    screens->historyBloc = _stack->historyBloc;
    screens->faceBloc = _face;
    screens->supervisorBloc = _supervisor;
    screens->qrHostBloc = _qrHost;
    screens->teamBloc = _team;
    screens->clock = _clock;
    // The pages hold the screens: the way to the team must not hold them too.
    std::weak_ptr<AttendanceScreens> held = screens;
    // The closure is stored inside the object it refers to, so a strong pointer would form a cycle
    // and keep the screens and their machines alive. Once the last holder is gone, lock() yields
    // null and the call does nothing.
    screens->openTeam = [held] {
        if (auto screens = held.lock()) openTeam(screens);
    };
    return screens;
}

// An unset `can` counts as no permission and leads to the home. screens() leaves it unset, so the
// caller must fill it in before opening attendance.
void openAttendance(const AttendanceScreensPtr& screens) {
    // Decided when the page is built: a supervisor never sees the home.
    if (screens->can && screens->can(QStringLiteral("attendance.read")))
        openSupervisorDashboard(screens);
    else
        openAttendanceHome(screens);
}

void AttendanceSession::beginFirstLoads(bool supervisor, const QString& userId, const QDateTime& now) const {
    _stack->siteBloc->add(SiteLoadRequested{});
    if (supervisor) {
        _supervisor->add(SupervisorLoadRequested{});
    } else {
        // Only the worker's branch uses `userId` and `now`; a supervisor's call ignores both.
        const HistoryRange range = defaultHistoryRange(now);
        _stack->historyBloc->add(AttendanceHistoryLoadRequested{userId, range.start, range.end});
    }
}

// The four machines need no null check because the constructor always creates them. Their pointers
// are kept, so screens handed out earlier still point to live, closed objects.
void AttendanceSession::close() {
    _stack->close();
    _face->close();
    _supervisor->close();
    _qrHost->close();  // stops its heartbeat
    _team->close();
}

}  // namespace vxgo
