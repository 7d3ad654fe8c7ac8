/*
 * Logs errors escaping connectTask work; these warnings stay hidden unless vxgo.tasks is enabled.
 */
#include "core/async/connect_task.h"

namespace vxgo::detail {

namespace {
Q_LOGGING_CATEGORY(lcTasks, "vxgo.tasks", QtCriticalMsg)
}

void logDroppedTaskError(const char* what) { qCWarning(lcTasks) << "work ended with an error:" << what; }

}  // namespace vxgo::detail
