/*
 * Converts sites and check-in points between three forms: the service's JSON, the domain objects
 * and the database rows. The usual path is fromJson, then toCompanion for storing, and later
 * fromRow for reading. A geofence has two separate JSON shapes, one read from the service and one
 * written to and read from the row, so a change to the stored shape must be made in its writer and
 * its reader together. Service input of the wrong shape can throw JsonTypeError, whereas an
 * unreadable stored geofence becomes none.
 */
#include "features/attendance/data/site_model.h"

#include "core/network/geo_json.h"
#include "core/network/json_read.h"

#include <cmath>
#include <limits>

namespace vxgo {

namespace {

GeoPoint toGeoPoint(const GeoJson::Point& p) { return GeoPoint{p.lat, p.lng}; }

// The keys must stay those that SiteModel::_point looks up, or stored geofences read back as none.
Json storedPoint(const GeoPoint& p) {
    Json point = Json::object();
    point["lat"] = p.lat;
    point["lng"] = p.lng;
    return point;
}

}  // namespace

// ---- SiteModel ---------------------------------------------------------------

Site SiteModel::fromJson(const Json& json, const QString& tenantId) {
    if (!json.is_object()) throw JsonTypeError(std::string("a site must be an object, but is ") + json.type_name());
    Site site;
    site.id = json_read::requiredId(json, "id");
    site.tenantId = tenantId;
    // A missing name becomes an empty string, because the column cannot be NULL.
    site.name = json_read::stringOrNone(json, "name").value_or(QString());
    site.address = json_read::stringOrNone(json, "address");
    site.geofence = _geofenceFromBackend(json);
    const Json* face = json_read::member(json, "face_verification_required");
    // Only a JSON boolean true counts; 1 or "true" leaves the requirement off.
    site.faceVerificationRequired = face && face->is_boolean() && face->get<bool>();
    return site;
}

// A single "geofence" takes precedence, and only without one is the first entry of "geofences"
// used; further entries are ignored. An unknown type or a missing part gives no geofence instead
// of an error.
Geofence SiteModel::_geofenceFromBackend(const Json& json) {
    const Json* candidate = json_read::member(json, "geofence");
    if (!candidate) {
        const Json* list = json_read::member(json, "geofences");
        if (list && list->is_array() && !list->empty()) candidate = &list->front();
    }
    if (!candidate || !candidate->is_object()) return Geofence::none();

    const Json* type = json_read::member(*candidate, "type");
    const auto typeIs = [type](const char* name) { return type && type->is_string() && *type == name; };

    if (typeIs("polygon")) {
        // Accepts either key, with "boundary" first.
        const Json* shape = json_read::member(*candidate, "boundary");
        if (!shape) shape = json_read::member(*candidate, "coordinates");
        if (!shape) return Geofence::none();
        QList<GeoPoint> points;
        for (const auto& p : GeoJson::readPolygon(*shape)) points.append(toGeoPoint(p));
        // Fewer than three points enclose no area.
        if (points.size() < 3) return Geofence::none();
        return Geofence::polygon(std::move(points));
    }
    if (typeIs("circle")) {
        std::optional<GeoJson::Point> center;
        if (const Json* c = json_read::member(*candidate, "center")) center = GeoJson::readPoint(*c);
        const Json* radius = json_read::member(*candidate, "radius_m");
        // The service's radius may come under either key; the stored form uses just
        // "radius_meters".
        if (!radius) radius = json_read::member(*candidate, "radius_meters");
        if (!center || !radius) return Geofence::none();
        return Geofence::circle(toGeoPoint(*center), json_read::number(*radius, "radius"));
    }
    return Geofence::none();
}

// Writes the form that _geofenceFromStored reads. A circle of radius 80 becomes an object with
// type "circle", a center object and radius_meters 80; a polygon holds its points in an array of
// lat/lng objects.
std::optional<QString> SiteModel::_geofenceToStored(const Geofence& geofence) {
    Json stored = Json::object();
    if (const auto* circle = geofence.as<GeofenceCircle>()) {
        stored["type"] = "circle";
        stored["center"] = storedPoint(circle->center);
        stored["radius_meters"] = circle->radiusMeters;
    } else if (const auto* polygon = geofence.as<GeofencePolygon>()) {
        stored["type"] = "polygon";
        Json points = Json::array();
        for (const auto& p : polygon->points) points.push_back(storedPoint(p));
        stored["points"] = std::move(points);
    } else {
        // No geofence is stored as NULL, not as an empty object.
        return std::nullopt;
    }
    return QString::fromStdString(stored.dump());
}

Geofence SiteModel::_geofenceFromStored(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return Geofence::none();
    // Only our own writer fills this column. Anything else in it (a file
    // edited by hand, a future format) reads as no geofence rather than
    // failing every site read, and with it the site list.
    try {
        const Json stored = Json::parse(text->toStdString());
        // A bare array of points is also accepted as a polygon, although _geofenceToStored writes
        // objects.
        if (stored.is_array()) {
            if (stored.size() < 3) return Geofence::none();
            return Geofence::polygon(_points(stored));
        }
        if (stored.is_object()) {
            const Json* type = json_read::member(stored, "type");
            // A type that is missing or not a string matches neither branch and ends as no
            // geofence.
            if (type && *type == "circle") {
                const Json* center = json_read::member(stored, "center");
                const Json* radius = json_read::member(stored, "radius_meters");
                if (!center || !radius) return Geofence::none();
                return Geofence::circle(_point(*center), json_read::number(*radius, "radius_meters"));
            }
            if (type && *type == "polygon") {
                const Json* points = json_read::member(stored, "points");
                return Geofence::polygon(points ? _points(*points) : QList<GeoPoint>{});
            }
        }
        // Two handlers are needed: Json::exception covers text that does not parse, JsonTypeError
        // covers valid JSON of the wrong shape, such as a point without "lat".
        return Geofence::none();
    } catch (const Json::exception&) {
        return Geofence::none();
    } catch (const JsonTypeError&) {
        return Geofence::none();
    }
}

// Throws on a bad point instead of substituting zeros, so one broken corner discards the whole
// geofence and does not distort it. The catch is in _geofenceFromStored.
GeoPoint SiteModel::_point(const Json& object) {
    if (!object.is_object()) throw JsonTypeError("a stored point must be an object");
    const Json* lat = json_read::member(object, "lat");
    const Json* lng = json_read::member(object, "lng");
    if (!lat || !lng) throw JsonTypeError("a stored point needs \"lat\" and \"lng\"");
    return GeoPoint{json_read::number(*lat, "lat"), json_read::number(*lng, "lng")};
}

QList<GeoPoint> SiteModel::_points(const Json& array) {
    if (!array.is_array()) throw JsonTypeError("stored points must be an array");
    QList<GeoPoint> points;
    for (const Json& element : array) points.append(_point(element));
    return points;
}

// Sets every column, so an upsert overwrites all of an existing row. The time comes from the
// caller, which lets one batch share a single value.
SitesTableCompanion SiteModel::toCompanion(const Site& site, const QDateTime& updatedAt) {
    SitesTableCompanion row;
    row.id = site.id;
    row.tenantId = site.tenantId;
    row.name = site.name;
    row.address = site.address;
    row.geofenceJson = _geofenceToStored(site.geofence);
    row.faceVerificationRequired = site.faceVerificationRequired;
    row.updatedAt = updatedAt;
    return row;
}

// The members are filled by position, so the order must follow Site's declaration. The row's
// updatedAt is not carried over.
Site SiteModel::fromRow(const SitesTableData& row) {
    return Site{row.id, row.tenantId, row.name, row.address, _geofenceFromStored(row.geofenceJson),
                row.faceVerificationRequired};
}

// ---- CheckInPointModel -------------------------------------------------------

CheckInPoint CheckInPointModel::fromJson(const Json& json, const QString& tenantId) {
    if (!json.is_object())
        throw JsonTypeError(std::string("a check-in point must be an object, but is ") + json.type_name());
    CheckInPoint point;
    point.id = json_read::requiredId(json, "id");
    point.tenantId = tenantId;
    point.siteId = json_read::textOrNone(json, "site_id").value_or(QString());
    point.name = json_read::stringOrNone(json, "name").value_or(QString());
    // A missing coordinate becomes 0.0, which cannot be told from a real 0 afterwards.
    point.lat = json_read::numberOrNone(json, "lat").value_or(0.0);
    point.lng = json_read::numberOrNone(json, "lng").value_or(0.0);
    // Without a radius the point keeps the default of CheckInPoint.
    if (const auto radius = json_read::numberOrNone(json, "radius_meters")) {
        // Drops the fraction toward zero, so 49.9 becomes 49. The range check uses the truncated
        // value, so 2147483647.5 still passes as 2147483647.
        const double whole = std::trunc(*radius);
        // Outside int the truncation would be undefined behaviour.
        if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max()))
            throw JsonTypeError("\"radius_meters\" is out of range");
        point.radiusMeters = int(whole);
    }
    return point;
}

CheckInPointsTableCompanion CheckInPointModel::toCompanion(const CheckInPoint& point, const QDateTime& updatedAt) {
    CheckInPointsTableCompanion row;
    row.id = point.id;
    row.tenantId = point.tenantId;
    row.siteId = point.siteId;
    row.name = point.name;
    row.lat = point.lat;
    row.lng = point.lng;
    row.radiusMeters = qint64(point.radiusMeters);
    row.updatedAt = updatedAt;
    return row;
}

CheckInPoint CheckInPointModel::fromRow(const CheckInPointsTableData& row) {
    // Narrowing to int loses nothing for rows made by toCompanion, whose radius came from the
    // domain point's own value.
    return CheckInPoint{row.id, row.tenantId, row.siteId, row.name, row.lat, row.lng, int(row.radiusMeters)};
}

}  // namespace vxgo
