/*
 * Computes the home's default range: today's local midnight and 144 hours before it.
 */
#include "features/attendance/presentation/ui/attendance_screens.h"

namespace vxgo {

HistoryRange defaultHistoryRange(const QDateTime& now) {
    const QDateTime end = now.date().startOfDay();
    return {end.addSecs(-6 * 24 * 3600), end};
}

}  // namespace vxgo
