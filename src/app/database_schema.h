#pragma once

// The local database of the program: every feature's tables, then the core's.
// Whatever opens the file (the window, the status command, tests, tools)
// opens it with this, so that each open creates and migrates all of them.

#include "core/database/database_schema.h"
#include "features/attendance/data/attendance_tables.h"
#include "features/work_orders/data/work_order_tables.h"

namespace vxgo {

inline DatabaseSchema appDatabaseSchema() { return DatabaseSchema({attendanceTables(), workOrderTables()}); }

}  // namespace vxgo
