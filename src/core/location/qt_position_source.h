#pragma once

#include "core/location/position_source.h"

#include <memory>

class QGeoPositionInfoSource;

namespace vxgo {

// The device's positioning through Qt Positioning.
//
// Qt 6.4 has no permission API: the operating system asks the user on first
// use and Qt reports a refusal as an access error. The permission answers
// are therefore "undetermined" until a fix was refused, and "denied forever"
// after (the user must allow it in the system settings).
class QtPositionSource : public PositionSource {
public:
    // The platform's default source; none when the machine has no
    // positioning backend, which reads as location switched off.
    QtPositionSource();
    // A given source (a NMEA replay, for example); it is owned from here on.
    explicit QtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source);
    ~QtPositionSource() override;

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    // Waits for the first fix without a time limit.
    QCoro::Task<GeoPosition> currentPosition() override;

private:
    std::shared_ptr<QGeoPositionInfoSource> _source;
};

}  // namespace vxgo
