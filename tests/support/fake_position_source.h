#pragma once

#include "core/location/position_source.h"

#include <exception>
#include <optional>

namespace vxgo {

// A location service for tests: every answer is set by hand, and the calls
// are counted.
class FakePositionSource : public PositionSource {
public:
    bool enabled = true;
    LocationPermission permission = LocationPermission::whileInUse;
    // What a permission request answers; nothing keeps `permission`.
    std::optional<LocationPermission> answerToRequest;
    GeoPosition position;
    std::exception_ptr fixError;  // raised by currentPosition() when set

    int permissionRequests = 0;
    int fixes = 0;

    QCoro::Task<bool> isLocationServiceEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<LocationPermission> requestPermission() override {
        ++permissionRequests;
        if (answerToRequest) permission = *answerToRequest;
        co_return permission;
    }
    QCoro::Task<GeoPosition> currentPosition() override {
        ++fixes;
        if (fixError) std::rethrow_exception(fixError);
        co_return position;
    }
};

}  // namespace vxgo
