#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vxgo {

struct GeoPoint {
    double lat = 0;
    double lng = 0;
    bool operator==(const GeoPoint&) const = default;
};

// The site has no usable geofence.
struct GeofenceNone {
    bool operator==(const GeofenceNone&) const = default;
};

struct GeofenceCircle {
    GeoPoint center;
    double radiusMeters = 0;
    bool operator==(const GeofenceCircle&) const = default;
};

// Vertices in the order given; equality compares them in order.
struct GeofencePolygon {
    QList<GeoPoint> points;
    bool operator==(const GeofencePolygon&) const = default;
};

// A site's geofence: none, a circle or a polygon. The client only parses,
// stores and shows it; whether a position lies inside is the service's call.
class Geofence {
public:
    using Variant = std::variant<GeofenceNone, GeofenceCircle, GeofencePolygon>;

    Geofence() = default;
    template <class G>
        requires std::is_constructible_v<Variant, G>
    Geofence(G geofence) : _value(std::move(geofence)) {}  // NOLINT: implicit by design

    static Geofence none() { return GeofenceNone{}; }
    static Geofence circle(GeoPoint center, double radiusMeters) { return GeofenceCircle{center, radiusMeters}; }
    static Geofence polygon(QList<GeoPoint> points) { return GeofencePolygon{std::move(points)}; }

    bool isNone() const { return std::holds_alternative<GeofenceNone>(_value); }
    template <class G>
    const G* as() const {
        return std::get_if<G>(&_value);
    }
    const Variant& variant() const { return _value; }

    bool operator==(const Geofence&) const = default;

private:
    Variant _value;
};

struct Site {
    QString id;
    QString tenantId;  // the tenant the site was fetched for
    QString name;      // empty when the service sent none
    std::optional<QString> address;
    Geofence geofence;
    bool faceVerificationRequired = false;
    bool operator==(const Site&) const = default;
};

struct CheckInPoint {
    QString id;
    QString tenantId;
    QString siteId;
    QString name;
    double lat = 0;
    double lng = 0;
    int radiusMeters = 50;
    bool operator==(const CheckInPoint&) const = default;
};

}  // namespace vxgo
