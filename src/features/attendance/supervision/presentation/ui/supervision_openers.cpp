#include "core/navigation/page_navigator.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "supervisor_dashboard_view_model.h"

namespace vxgo {

void openSupervisorDashboard(const AttendanceScreensPtr& screens) {
    if (!screens->navigator) return;
    screens->navigator->push(QStringLiteral("SupervisorDashboardPage"), new SupervisorDashboardViewModel(screens));
}

}  // namespace vxgo
