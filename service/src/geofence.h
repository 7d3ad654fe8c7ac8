#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vxgo::service {

struct GeoPoint {
  double lat = 0;
  double lng = 0;
};

struct CircleShape {
  GeoPoint center;
  double radius_m = 0;
};

struct PolygonShape {
  std::vector<GeoPoint> outer;
  std::vector<std::vector<GeoPoint>> holes;
};

struct Geofence {
  std::optional<std::string> name;
  std::variant<CircleShape, PolygonShape> shape;
};

// Great-circle distance in metres, on the same sphere the client's QR host
// uses for its distance check (radius 6378137 m).
double haversine_m(GeoPoint a, GeoPoint b);

bool contains(const Geofence &fence, GeoPoint p);

// Every usable geofence of a site object as the service sends it: its
// "geofence" member and every element of its "geofences" array, in any of the
// point and polygon shapes the client reads (position arrays, GeoJSON Point
// and Polygon objects, objects with lat/lng names). Polygon holes count.
std::vector<Geofence> read_site_geofences(const nlohmann::json &site);

struct GeofenceVerdict {
  bool has_geofences = false;
  bool inside = false;
  // The fence that holds the point or, when outside, the nearest one.
  std::optional<std::string> name;
};
GeofenceVerdict judge_position(const std::vector<Geofence> &fences, GeoPoint p);

}  // namespace vxgo::service
