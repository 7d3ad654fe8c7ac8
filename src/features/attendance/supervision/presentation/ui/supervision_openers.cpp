/*
 * Opens the dashboard on the navigator; without one it returns before the view model is made, so
 * no ownerless object is left.
 */
#include "features/attendance/supervision/presentation/ui/supervision_openers.h"

#include "core/navigation/page_navigator.h"
#include "features/attendance/supervision/presentation/ui/supervisor_dashboard_view_model.h"

namespace vxgo {

void openSupervisorDashboard(const AttendanceScreensPtr& screens) {
    if (!screens->navigator) return;
    screens->navigator->push(new SupervisorDashboardViewModel(screens));
}

}  // namespace vxgo
