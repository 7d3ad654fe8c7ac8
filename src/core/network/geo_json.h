#pragma once

// Coordinates in the several shapes the service sends: GeoJSON positions
// ([lon, lat, alt?]), Point and Polygon objects, rings, and plain objects with
// lat/lng-style members.

#include "core/network/http_types.h"

#include <QList>

#include <optional>

namespace vxgo {

class GeoJson {
public:
    struct Point {
        double lat = 0;
        double lng = 0;
        bool operator==(const Point&) const = default;
    };

    // A position, or nothing when none can be read. A position array whose
    // first two elements are not numbers raises JsonTypeError.
    static std::optional<Point> readPoint(const Json& value);

    // The outer boundary's points in order (holes ignored); unreadable
    // elements are dropped. Possibly empty.
    static QList<Point> readPolygon(const Json& value);

    // {"lon": longitude, "lat": latitude}, in that order.
    static Json position(double latitude, double longitude);
};

}  // namespace vxgo
