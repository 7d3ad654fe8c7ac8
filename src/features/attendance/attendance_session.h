#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

namespace vxgo {

class AppDatabase;
class Clock;
class FaceBloc;
class HttpClient;
class OutboxReplayer;
class QrHostBloc;
class SupervisorDashboardBloc;
class TeamBloc;
struct AttendanceScreens;
struct AttendanceStack;

// The attendance feature of one signed-in session. Built in the order of
// dependence, each object on what came before it: sites, check-in points and
// attendance on the session's client; face enrolment; then the dashboard,
// QR host and team substitutes, fresh for every session so their changes are
// forgotten at sign-out. Closed in the session's disposal order. Nothing is
// sent or loaded until beginFirstLoads().
class AttendanceSession {
public:
    struct Needs {
        AppDatabase* database = nullptr;      // outlives the session
        std::shared_ptr<HttpClient> client;   // the session's own
        QString tenantId;
        std::shared_ptr<const Clock> clock;
        QString qrSecret;                     // the QR host substitute's
    };

    explicit AttendanceSession(const Needs& needs);
    ~AttendanceSession();
    AttendanceSession(const AttendanceSession&) = delete;
    AttendanceSession& operator=(const AttendanceSession&) = delete;

    // What the engine replays queued check-ins and check-outs through: the
    // very remote data source the repository sends with.
    std::shared_ptr<OutboxReplayer> replayer() const;
    // The pages' shared objects holding this session's machines; the caller
    // adds what the process lends (messages, navigation, location…).
    std::shared_ptr<AttendanceScreens> screens() const;
    // The sites, then the dashboard for a supervisor or, for a worker, the
    // history of the default range ending `now`.
    void beginFirstLoads(bool supervisor, const QString& userId, const QDateTime& now) const;
    // Closes the machines in the session's disposal order; closed machines
    // announce nothing more. Idempotent.
    void close();

    const AttendanceStack& stack() const { return *_stack; }

private:
    AppDatabase* _database;
    std::shared_ptr<const Clock> _clock;
    std::unique_ptr<AttendanceStack> _stack;
    std::shared_ptr<FaceBloc> _face;
    std::shared_ptr<SupervisorDashboardBloc> _supervisor;
    std::shared_ptr<QrHostBloc> _qrHost;
    std::shared_ptr<TeamBloc> _team;
};

// Opens attendance as the launcher's card does: the supervisor dashboard for
// a session with "attendance.read", else the worker's attendance home.
void openAttendance(const std::shared_ptr<const AttendanceScreens>& screens);

}  // namespace vxgo
