#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace vxgo {

class AttendanceBloc;
class AttendanceHistoryBloc;
class CheckInPointBloc;
class Clock;
class FaceBloc;
class GeofenceStatusApi;
class LocationService;
class MessageArea;
class PageNavigator;
class QrHostBloc;
class SiteBloc;
class SupervisorDashboardBloc;
class TeamBloc;
class UnsentAttendance;

// What the attendance pages of one signed-in session share. The session's
// composition builds it once; every page view model it opens holds it (by
// shared pointer), so the state machines stay reachable from any page.
struct AttendanceScreens {
    // The signed-in user.
    QString userId;       // decimal text
    QString displayName;
    QString tenantId;     // the session's tenant
    // Whether the session holds a permission ("attendance.read", ...).
    std::function<bool(const QString&)> can;
    // Whether the session may manage users and crews: any one of the rights
    // that manage people or places (the session's own rule).
    std::function<bool()> canManageTeam;
    // Opens the team page (its module is built on this one, so the
    // composition hands the way there).
    std::function<void()> openTeam;

    // The session's state machines.
    std::shared_ptr<SiteBloc> siteBloc;
    std::shared_ptr<CheckInPointBloc> checkInPointBloc;
    std::shared_ptr<AttendanceBloc> attendanceBloc;
    std::shared_ptr<AttendanceHistoryBloc> historyBloc;
    std::shared_ptr<FaceBloc> faceBloc;
    std::shared_ptr<SupervisorDashboardBloc> supervisorBloc;
    std::shared_ptr<QrHostBloc> qrHostBloc;
    std::shared_ptr<TeamBloc> teamBloc;

    // Services of the session.
    std::shared_ptr<LocationService> location;
    // A geofence look-up of its own for each check-in page: its failures
    // show nothing and sign nobody out (the verdict is advice only).
    std::function<std::shared_ptr<GeofenceStatusApi>()> newGeofenceApi;
    std::shared_ptr<const Clock> clock;
    // What of this worker's has not reached the service.
    std::shared_ptr<UnsentAttendance> unsent;
    // Frames of the QR scanner come from this image file instead of a
    // camera when set (the scanner image setting).
    QString scannerImage;
    // The home's "Sincronizar": the sync engine gives this user's refused
    // entries a fresh start, then runs a pass.
    std::function<QCoro::Task<>()> synchronise;
    std::function<void()> signOut;

    // Puts a text on the clipboard; where a worker's reports are saved.
    std::function<void(const QString&)> copyText;
    QString reportsDir;

    // The window's message area and page stack; both outlive the session.
    MessageArea* messages = nullptr;
    PageNavigator* navigator = nullptr;
};

using AttendanceScreensPtr = std::shared_ptr<const AttendanceScreens>;

// The range the attendance home opens with: today at local midnight and the
// six days before it (the start is that midnight minus 6 x 24 hours).
struct HistoryRange {
    QDateTime start;
    QDateTime end;
};
HistoryRange defaultHistoryRange(const QDateTime& now);

// Builds the home's view model and pushes the page (the other subsystems'
// openers are declared with their pages).
void openAttendanceHome(const AttendanceScreensPtr& screens);

}  // namespace vxgo
