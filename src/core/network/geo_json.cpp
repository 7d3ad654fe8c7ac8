/*
 * Reads points and polygon outlines from JSON of several shapes and writes a position back as an
 * object. Both readers first unwrap an object to its coordinates, and readPolygon hands each
 * element of the outline to readPoint.
 */
#include "core/network/geo_json.h"

#include "core/network/json_read.h"

namespace vxgo {

namespace {

// Lives as long as the program, so coordinatesOf can return a reference to it when the member is
// absent.
const Json kNull;

const Json* firstPresent(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (const Json* v = json_read::member(object, key)) return v;
    return nullptr;
}

const Json& coordinatesOf(const Json& object) {
    const auto it = object.find("coordinates");
    return it == object.end() ? kNull : *it;
}

}  // namespace

std::optional<GeoJson::Point> GeoJson::readPoint(const Json& value) {
    const Json* current = &value;
    if (value.is_object()) {
        const Json* lng = firstPresent(value, {"lon", "lng", "longitude"});
        const Json* lat = firstPresent(value, {"lat", "latitude"});
        if (lng && lat && lng->is_number() && lat->is_number())
            return Point{lat->get<double>(), lng->get<double>()};
        // Also reached when the named members are there but not both numbers.
        current = &coordinatesOf(value);  // a GeoJSON Point object
    }
    if (current->is_array() && current->size() >= 2) {
        // The array holds longitude first: [-3.5, 40.25] gives lat 40.25 and lng -3.5.
        const double lng = json_read::number((*current)[0], "longitude");
        const double lat = json_read::number((*current)[1], "latitude");
        return Point{lat, lng};
    }
    return std::nullopt;
}

QList<GeoJson::Point> GeoJson::readPolygon(const Json& value) {
    const Json* current = &value;
    if (current->is_object()) current = &coordinatesOf(*current);  // a GeoJSON Polygon object
    if (current->is_array() && !current->empty()) {
        // The nesting depth tells the shapes apart: in [[[0,0],[4,0]]] the first element starts
        // with an array and is a ring, while in [[0,0],[4,0]] it starts with a number and is
        // already a point.
        const Json& first = current->front();
        if (first.is_array() && !first.empty() && first.front().is_array())
            current = &first;  // rings: the outer boundary; holes are not ours to judge
    }
    QList<Point> points;
    if (!current->is_array()) return points;
    for (const Json& element : *current)
        if (auto point = readPoint(element)) points.append(*point);
    return points;
}

Json GeoJson::position(double latitude, double longitude) {
    Json position = Json::object();
    position["lon"] = longitude;
    position["lat"] = latitude;
    return position;
}

}  // namespace vxgo
