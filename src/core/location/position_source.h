#pragma once

#include "core/platform/settings.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace vxgo {

// The five answers a location permission check can give.
enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

// The device's location service.
class PositionSource {
public:
    virtual ~PositionSource() = default;

    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Asks the user where the platform can; answers the resulting permission.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One fix at the highest accuracy, no distance filter, no time limit.
    // Raises PositionSourceError when the device cannot give one.
    virtual QCoro::Task<GeoPosition> currentPosition() = 0;
};

// The device failed while taking a fix.
class PositionSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vxgo
