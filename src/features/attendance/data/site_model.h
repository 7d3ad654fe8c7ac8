#pragma once

#include "features/attendance/data/attendance_tables.h"
#include "core/network/http_types.h"
#include "features/attendance/domain/site.h"

#include <QDateTime>

#include <optional>

namespace vxgo {

// A site between the service's JSON, the domain value and a sites_table row.
class SiteModel {
public:
    // `tenantId` is the session's: the JSON's own tenant is never read.
    // Unusable geofence data gives Geofence::none(); a "name", "address",
    // position element or circle radius of the wrong type raises
    // JsonTypeError.
    static Site fromJson(const Json& json, const QString& tenantId);

    // Every column present; updated_at is the time of writing.
    static SitesTableCompanion toCompanion(const Site& site,
                                           const QDateTime& updatedAt = QDateTime::currentDateTime());

    static Site fromRow(const SitesTableData& row);

private:
    static Geofence _geofenceFromBackend(const Json& json);
    static std::optional<QString> _geofenceToStored(const Geofence& geofence);
    static Geofence _geofenceFromStored(const std::optional<QString>& text);
    static GeoPoint _point(const Json& object);
    static QList<GeoPoint> _points(const Json& array);
};

// A check-in point between the service's JSON, the domain value and a
// check_in_points_table row.
class CheckInPointModel {
public:
    // `tenantId` is the session's. A "name", "lat", "lng" or "radius_meters"
    // of the wrong type raises JsonTypeError.
    static CheckInPoint fromJson(const Json& json, const QString& tenantId);
    static CheckInPointsTableCompanion toCompanion(const CheckInPoint& point,
                                                   const QDateTime& updatedAt = QDateTime::currentDateTime());
    static CheckInPoint fromRow(const CheckInPointsTableData& row);
};

}  // namespace vxgo
