#pragma once

#include <QString>

#include <optional>

namespace vxgo {

// The service's verdict on a position for one site; it only informs the
// check-in screen and never blocks a check-in.
struct GeofenceStatus {
    bool inside = false;
    bool hasGeofences = false;
    std::optional<QString> geofenceName;
    bool operator==(const GeofenceStatus&) const = default;
};

}  // namespace vxgo
