#include "features/attendance/presentation/ui/attendance_screens.h"

namespace vxgo {

HistoryRange defaultHistoryRange(const QDateTime& now) {
    const QDateTime end = now.date().startOfDay();
    return {end.addSecs(-6 * 24 * 3600), end};
}

void openAttendance(const AttendanceScreensPtr& screens) {
    // Decided when the page is built: a supervisor never sees the home.
    if (screens->can && screens->can(QStringLiteral("attendance.read")))
        openSupervisorDashboard(screens);
    else
        openAttendanceHome(screens);
}

}  // namespace vxgo
