#pragma once

#include "core/location/position_source.h"

#include <memory>

namespace vxgo {

struct Settings;

// One position fix after making sure location is on and permitted.
class LocationService {
public:
    // The earth radius of the great-circle distance, in metres.
    static constexpr double kEarthRadiusMeters = 6378137.0;

    explicit LocationService(std::shared_ptr<PositionSource> source);

    // Raises LocationException "Activa el GPS para registrar asistencia",
    // "Permiso de ubicación denegado" or "Permiso de ubicación bloqueado.
    // Habilítalo en ajustes"; errors of the fix itself pass unchanged.
    QCoro::Task<GeoPosition> currentPosition() const;

    // Great-circle (haversine) distance in metres.
    static double distanceBetween(double lat1, double lng1, double lat2, double lng2);

private:
    std::shared_ptr<PositionSource> _source;
};

// The source for this machine: the settings' fixed position when one is
// set (desktops without a positioning device), else Qt Positioning.
std::shared_ptr<PositionSource> createPositionSource(const Settings& settings);

}  // namespace vxgo
