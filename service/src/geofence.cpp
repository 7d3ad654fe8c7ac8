/*
 * Turns the geofence members of a site's JSON into shapes and decides whether a position lies
 * within one of them. read_site_geofences passes each candidate to read_fence, which drops what it
 * can't use instead of reporting an error. judge_position then walks the resulting list in order
 * and asks contains, which measures distance for circles and casts rays for polygons. The readers
 * let through only positive radii and outer rings of three or more points, and the geometry counts
 * on that.
 */
#include "geofence.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vxgo::service {
namespace {

using json = nlohmann::json;

constexpr double kEarthRadiusM = 6378137.0;

// A null member counts as absent, which lets callers fall back to another spelling. The pointer
// leads into obj and is valid only as long as obj is alive and unchanged.
const json *member(const json &obj, const char *key) {
  const auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

std::optional<GeoPoint> read_point(const json &value) {
  if (value.is_object()) {
    const json *lng = member(value, "lon");
    if (!lng) lng = member(value, "lng");
    if (!lng) lng = member(value, "longitude");
    const json *lat = member(value, "lat");
    if (!lat) lat = member(value, "latitude");
    if (lat && lng && lat->is_number() && lng->is_number()) {
      return GeoPoint{lat->get<double>(), lng->get<double>()};
    }
    // Reached when the object has no numeric pair of its own, as with a GeoJSON Point, whose
    // position array the recursive call reads.
    const json *coords = member(value, "coordinates");
    return coords ? read_point(*coords) : std::nullopt;
  }
  if (value.is_array() && value.size() >= 2 && value[0].is_number() && value[1].is_number()) {
    // Position arrays put longitude first and GeoPoint puts latitude first, so [-3.7, 40.4]
    // becomes lat 40.4, lng -3.7. Further elements, such as an altitude, are ignored.
    return GeoPoint{value[1].get<double>(), value[0].get<double>()};
  }
  return std::nullopt;
}

std::vector<GeoPoint> read_ring(const json &value) {
  std::vector<GeoPoint> ring;
  if (!value.is_array()) return ring;
  for (const auto &element : value) {
    // An unreadable point is skipped and its neighbours become adjacent, so callers must check how
    // many points remain.
    if (auto p = read_point(element)) ring.push_back(*p);
  }
  return ring;
}

std::optional<PolygonShape> read_polygon(const json &shape) {
  const json *value = &shape;
  if (value->is_object()) {
    value = member(*value, "coordinates");
    if (!value) return std::nullopt;
  }
  if (!value->is_array() || value->empty()) return std::nullopt;
  PolygonShape polygon;
  const json &first = (*value)[0];
  // Nesting depth tells the two forms apart. In [[[x, y], ...]] the first element starts with an
  // array, so it is a list of rings; in [[x, y], ...] it starts with a number, so the whole value
  // is one ring. A list of point objects also counts as one ring.
  if (first.is_array() && !first.empty() && first[0].is_array()) {
    // GeoJSON rings: the outer boundary, then holes.
    polygon.outer = read_ring(first);
    for (std::size_t i = 1; i < value->size(); ++i) {
      auto hole = read_ring((*value)[i]);
      // A hole with fewer than three points encloses no area, so it is left out and the polygon is
      // kept.
      if (hole.size() >= 3) polygon.holes.push_back(std::move(hole));
    }
  } else {
    polygon.outer = read_ring(*value);
  }
  if (polygon.outer.size() < 3) return std::nullopt;
  return polygon;
}

std::optional<Geofence> read_fence(const json &candidate) {
  if (!candidate.is_object()) return std::nullopt;
  const json *type = member(candidate, "type");
  if (!type || !type->is_string()) return std::nullopt;
  Geofence fence;
  if (const json *name = member(candidate, "name"); name && name->is_string()) {
    fence.name = name->get<std::string>();
  }
  if (*type == "circle") {
    const json *center = member(candidate, "center");
    const json *radius = member(candidate, "radius_m");
    if (!radius) radius = member(candidate, "radius_meters");
    if (!center || !radius || !radius->is_number()) return std::nullopt;
    const auto c = read_point(*center);
    const double r = radius->get<double>();
    if (!c || !(r > 0)) return std::nullopt;
    fence.shape = CircleShape{*c, r};
    return fence;
  }
  if (*type == "polygon") {
    const json *shape = member(candidate, "boundary");
    if (!shape) shape = member(candidate, "coordinates");
    if (!shape) return std::nullopt;
    auto polygon = read_polygon(*shape);
    if (!polygon) return std::nullopt;
    fence.shape = std::move(*polygon);
    return fence;
  }
  return std::nullopt;
}

// Even-odd ray casting in the plane of longitude and latitude: exact enough
// for work sites a few hundred metres across and far from the antimeridian.
bool ring_contains(const std::vector<GeoPoint> &ring, GeoPoint p) {
  bool inside = false;
  // j trails i and starts at the last vertex, so the closing edge is tested even if the ring
  // doesn't repeat its first point. If it does, the extra edge has equal latitudes and is skipped
  // below.
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const GeoPoint &a = ring[i];
    const GeoPoint &b = ring[j];
    // Only edges whose ends lie on different sides of p's latitude count. Using the same strict
    // test for both ends keeps a ray through a shared vertex from counting it twice, and it rules
    // out a zero divisor in the next step.
    if ((a.lat > p.lat) != (b.lat > p.lat)) {
      const double x = (b.lng - a.lng) * (p.lat - a.lat) / (b.lat - a.lat) + a.lng;
      // Each crossing east of p flips the answer. For a square from 0 to 10 and p at lat 5, lng 5,
      // only the edge at 10 flips it, giving inside; at lng -1 both edges do, giving outside.
      if (p.lng < x) inside = !inside;
    }
  }
  return inside;
}

// For a polygon this is the mean of its vertices, not the centroid of its area, and a repeated
// closing point weighs twice. It serves to rank fences by distance, and outer must not be empty.
GeoPoint centre_of(const Geofence &fence) {
  if (const auto *c = std::get_if<CircleShape>(&fence.shape)) return c->center;
  const auto &outer = std::get<PolygonShape>(fence.shape).outer;
  GeoPoint sum;
  for (const auto &p : outer) {
    sum.lat += p.lat;
    sum.lng += p.lng;
  }
  return {sum.lat / static_cast<double>(outer.size()), sum.lng / static_cast<double>(outer.size())};
}

}  // namespace

double haversine_m(GeoPoint a, GeoPoint b) {
  const double to_rad = std::numbers::pi / 180.0;
  const double dlat = (b.lat - a.lat) * to_rad;
  const double dlng = (b.lng - a.lng) * to_rad;
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(a.lat * to_rad) * std::cos(b.lat * to_rad) * std::sin(dlng / 2) *
                       std::sin(dlng / 2);
  // Rounding can lift the root just above 1 for points on opposite sides of the globe, and asin
  // would then return NaN. One degree of latitude comes out at about 111319 m.
  return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(h)));
}

bool contains(const Geofence &fence, GeoPoint p) {
  if (const auto *c = std::get_if<CircleShape>(&fence.shape)) {
    return haversine_m(c->center, p) <= c->radius_m;
  }
  const auto &polygon = std::get<PolygonShape>(fence.shape);
  if (!ring_contains(polygon.outer, p)) return false;
  for (const auto &hole : polygon.holes) {
    if (ring_contains(hole, p)) return false;
  }
  return true;
}

std::vector<Geofence> read_site_geofences(const json &site) {
  std::vector<Geofence> fences;
  if (!site.is_object()) return fences;
  if (const json *single = member(site, "geofence")) {
    if (auto f = read_fence(*single)) fences.push_back(std::move(*f));
  }
  if (const json *many = member(site, "geofences"); many && many->is_array()) {
    for (const auto &candidate : *many) {
      if (auto f = read_fence(candidate)) fences.push_back(std::move(*f));
    }
  }
  return fences;
}

// The first fence that holds p wins, so list order decides between overlapping ones. Outside them
// all, the name comes from the fence with the nearest centre, not the nearest edge, and stays
// empty if that fence has none. An empty list leaves has_geofences false, which sets "no fences"
// apart from "outside".
GeofenceVerdict judge_position(const std::vector<Geofence> &fences, GeoPoint p) {
  GeofenceVerdict verdict;
  verdict.has_geofences = !fences.empty();
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto &fence : fences) {
    if (contains(fence, p)) {
      verdict.inside = true;
      verdict.name = fence.name;
      return verdict;
    }
    const double d = haversine_m(centre_of(fence), p);
    if (d < nearest) {
      nearest = d;
      verdict.name = fence.name;
    }
  }
  return verdict;
}

}  // namespace vxgo::service
