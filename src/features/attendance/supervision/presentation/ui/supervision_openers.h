#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"

namespace vxgo {

// Builds the supervisor dashboard's view model and pushes the page.
void openSupervisorDashboard(const AttendanceScreensPtr& screens);

}  // namespace vxgo
