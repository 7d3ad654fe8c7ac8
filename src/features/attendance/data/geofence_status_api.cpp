/*
 * Sends a position to the service as query parameters and turns the answer into an optional
 * verdict, with request failures and unusable bodies both ending as nullopt.
 */
#include "features/attendance/data/geofence_status_api.h"

#include "core/network/api_paths.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"

#include <QLocale>

namespace vxgo {

namespace {

// Fixed notation with the fewest digits that read back as the same double, so 0.00001 is sent as
// "0.00001" and not as "1e-05".
QString decimal(double degrees) { return QString::number(degrees, 'f', QLocale::FloatingPointShortest); }

}  // namespace

std::optional<GeofenceStatus> readGeofenceStatus(const std::optional<Json>& body) {
    if (!body) return std::nullopt;
    const Json* data = json_read::member(*body, "data");
    if (!data || !data->is_object()) return std::nullopt;
    const auto isTrue = [data](const char* key) {
        const Json* v = json_read::member(*data, key);
        return v && v->is_boolean() && v->get<bool>();
    };
    // Guards the name, the one field whose wrong type throws; a wrong-typed flag just reads as
    // false.
    try {
        return GeofenceStatus{isTrue("inside"), isTrue("has_geofences"),
                              json_read::stringOrNone(*data, "geofence_name")};
    } catch (const JsonTypeError&) {
        return std::nullopt;
    }
}

GeofenceStatusApi::GeofenceStatusApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<std::optional<GeofenceStatus>> GeofenceStatusApi::check(QString siteId, double lat, double lng) {
    // This copy lives in the coroutine's frame, so the client stays alive during the wait even if
    // this object is destroyed.
    auto client = _client;
    QueryParameters query;
    query.emplace_back(QStringLiteral("lat"), decimal(lat));
    query.emplace_back(QStringLiteral("lng"), decimal(lng));
    try {
        QString path = ApiPaths::geofenceStatus(siteId);
        auto request = client->get(std::move(path), std::move(query));
        const HttpResponse response = co_await request;
        co_return readGeofenceStatus(response.body);
    } catch (...) {
        // The banner simply shows no verdict.
    }
    co_return std::nullopt;
}

}  // namespace vxgo
