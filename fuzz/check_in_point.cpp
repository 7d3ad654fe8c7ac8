// Check-in points of a site as the service lists them.

#include "core/network/http_types.h"
#include "core/network/json_read.h"
#include "features/attendance/data/site_model.h"
#include "support/fuzz_support.h"

// Takes each candidate point from JSON through the model to its database row; only JsonTypeError
// is tolerated, so any other exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = vxgo::decodeHttpBody(vxgo::fuzz::bytesOf(data, size));
    if (!body) return 0;
    std::vector<vxgo::Json> points;
    // {"data": []} gives no points, while {"data": 5} is itself tried as one point.
    if (const vxgo::Json* list = vxgo::json_read::member(*body, "data"); list && list->is_array())
        points.assign(list->begin(), list->end());
    else
        points.push_back(*body);
    for (const vxgo::Json& json : points) {
        // Caught per point, so one unreadable element doesn't keep later ones from being tried.
        try {
            const vxgo::CheckInPoint point = vxgo::CheckInPointModel::fromJson(json, QStringLiteral("1"));
            const auto row = vxgo::CheckInPointModel::toCompanion(point);
            (void)row;
        } catch (const vxgo::JsonTypeError&) {
        }
    }
    return 0;
}
