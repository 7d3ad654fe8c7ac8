/*
 * Obtains a position only after the source reports that location is on and permission is not
 * refused, and measures distances between coordinates. The checks run in a fixed order, and each
 * refusal ends the chain with its own LocationException. The source behind them is chosen from the
 * settings by createPositionSource.
 */
#include "core/location/location_service.h"

#include "core/error/app_exception.h"
#include "core/location/fixed_position_source.h"
#include "core/location/qt_position_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxgo {

namespace {

// Takes the shared pointer by value so that the coroutine frame keeps the source alive across
// suspensions, even if the LocationService is gone by then.
QCoro::Task<GeoPosition> currentPositionOf(std::shared_ptr<PositionSource> source) {
    if (!co_await source->isLocationServiceEnabled()) throw LocationException::serviceDisabled();
    LocationPermission permission = co_await source->checkPermission();
    // Only a plain denial leads to a request. An undetermined permission passes both tests below,
    // so the fix itself is tried.
    if (permission == LocationPermission::denied) permission = co_await source->requestPermission();
    if (permission == LocationPermission::denied) throw LocationException::denied();
    if (permission == LocationPermission::deniedForever) throw LocationException::deniedForever();
    co_return co_await source->currentPosition();
}

}  // namespace

LocationService::LocationService(std::shared_ptr<PositionSource> source) : _source(std::move(source)) {}

QCoro::Task<GeoPosition> LocationService::currentPosition() const { return currentPositionOf(_source); }

// Takes degrees. One degree of longitude along the equator, (0, 0) to (0, 1), gives about 111319
// m.
double LocationService::distanceBetween(double lat1, double lng1, double lat2, double lng2) {
    constexpr double toRadians = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLng = (lng2 - lng1) * toRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding may push `a` a hair past 1 for antipodal points.
    return 2 * kEarthRadiusMeters * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
}

std::shared_ptr<PositionSource> createPositionSource(const Settings& settings) {
    if (settings.fixedPosition) return std::make_shared<FixedPositionSource>(*settings.fixedPosition);
    return std::make_shared<QtPositionSource>();
}

}  // namespace vxgo
