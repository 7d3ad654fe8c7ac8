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
    std::shared_ptr<GeofenceStatusApi> geofence;
    std::shared_ptr<const Clock> clock;
    // Frames of the QR scanner come from this image file instead of a
    // camera when set (the scanner image setting).
    QString scannerImage;
    // The launcher's synchronise action (the sync engine's trigger).
    std::function<QCoro::Task<>()> synchronise;
    std::function<void()> signOut;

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

// Opens attendance as the launcher's card does: the supervisor dashboard for
// a session with "attendance.read", else the worker's attendance home.
void openAttendance(const AttendanceScreensPtr& screens);

// Each opener builds its page's view model and pushes the page. They are
// defined with their pages.
void openAttendanceHome(const AttendanceScreensPtr& screens);       // worker pages
void openSupervisorDashboard(const AttendanceScreensPtr& screens);  // supervision pages
void openTeam(const AttendanceScreensPtr& screens);                 // team pages

}  // namespace vxgo
