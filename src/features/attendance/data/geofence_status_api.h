#pragma once

#include "core/network/http_types.h"
#include "features/attendance/domain/geofence_status.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vxgo {

class HttpClient;

// Reads the verdict of an answer body: its "data" object's "inside" and
// "has_geofences" (true only when exactly true) and "geofence_name"; nothing
// when there is no such object or the name is not text. Never throws.
std::optional<GeofenceStatus> readGeofenceStatus(const std::optional<Json>& body);

// Asks the service whether a position lies inside one of a site's geofences.
// The check-in page gives it a client of its own without the sign-out and
// error-toast interceptors, so a failing check has no visible effect.
class GeofenceStatusApi {
public:
    explicit GeofenceStatusApi(std::shared_ptr<HttpClient> client);

    // The verdict, or nothing when no usable answer came. Never throws.
    QCoro::Task<std::optional<GeofenceStatus>> check(QString siteId, double lat, double lng);

private:
    std::shared_ptr<HttpClient> _client;
};

}  // namespace vxgo
