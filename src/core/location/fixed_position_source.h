#pragma once

#include "core/location/position_source.h"

namespace vxgo {

// A desktop without a positioning device: always on, always permitted, and
// always at the position the settings name.
class FixedPositionSource : public PositionSource {
public:
    explicit FixedPositionSource(GeoPosition position) : _position(position) {}

    QCoro::Task<bool> isLocationServiceEnabled() override { co_return true; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::always; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::always; }
    QCoro::Task<GeoPosition> currentPosition() override { co_return _position; }

private:
    GeoPosition _position;
};

}  // namespace vxgo
