// The verdict the service gives for a position: each geofence shape the
// client reads must be read here too, and judged.

#include "geofence.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vxgo::service {
namespace {

using json = nlohmann::json;

// Roughly 1.1 m of latitude per 0.00001 degree.
constexpr GeoPoint kCentre{4.6, -74.08};

// The tolerance of 1 cm pins the radius: a mean radius of 6371000 m would give about 111194.93,
// some 125 m less.
TEST(Geofence, HaversineUsesTheClientsEarthRadius) {
  // One degree of longitude on the equator of a 6378137 m sphere.
  EXPECT_NEAR(haversine_m({0, 0}, {0, 1}), 111319.49, 0.01);
  EXPECT_DOUBLE_EQ(haversine_m(kCentre, kCentre), 0.0);
}

// Each site must yield exactly one fence that holds the inside point and not the outside one. JSON
// positions are longitude first, while GeoPoint is latitude first, so swapped axes make a case
// fail.
TEST(Geofence, ReadsEveryShapeTheClientReads) {
  struct Case {
    const char *name;
    json site;
    GeoPoint inside;
    GeoPoint outside;
  };
  // A closed ring, its last position repeating the first; the triangle below leaves that out and
  // must be read as well.
  const json square_ring = json::array({json::array({-74.01, 4.0}), json::array({-74.0, 4.0}),
                                        json::array({-74.0, 4.01}), json::array({-74.01, 4.01}),
                                        json::array({-74.01, 4.0})});
  // The first two cases bracket the 150 m radius: 0.0013 degrees of latitude is about 144.7 m and
  // 0.0014 about 155.8 m, and the second does the same along the longitude. The triangle's outside
  // point lies within its bounding box but across the slanted edge, so a box test alone would
  // fail.
  const Case cases[] = {
      {"circle, position array, radius_m",
       {{"geofence", {{"type", "circle"}, {"center", {-74.08, 4.6}}, {"radius_m", 150}}}},
       {4.6013, -74.08}, {4.6014, -74.08}},
      {"circle, Point object, radius_meters",
       {{"geofence",
         {{"type", "circle"},
          {"center", {{"type", "Point"}, {"coordinates", {-74.08, 4.6}}}},
          {"radius_meters", 150}}}},
       {4.6, -74.0787}, {4.6, -74.0786}},
      {"circle, latitude/longitude names",
       {{"geofence",
         {{"type", "circle"}, {"center", {{"latitude", 4.6}, {"longitude", -74.08}}},
          {"radius_meters", 150}}}},
       {4.6, -74.08}, {4.61, -74.08}},
      {"polygon, GeoJSON Polygon object under boundary",
       {{"geofence",
         {{"type", "polygon"}, {"boundary", {{"type", "Polygon"}, {"coordinates", {square_ring}}}}}}},
       {4.005, -74.005}, {4.011, -74.005}},
      {"polygon, lat/lng objects under coordinates",
       json{{"geofence", json{{"type", "polygon"},
                              {"coordinates", json::array({json{{"lat", 4.0}, {"lng", -74.01}},
                                                           json{{"lat", 4.0}, {"lng", -74.0}},
                                                           json{{"lat", 4.01}, {"lng", -74.0}}})}}}},
       {4.001, -74.001}, {4.009, -74.009}},
      {"geofences array when geofence is null",
       json{{"geofence", nullptr},
            {"geofences", json::array({json{{"type", "circle"},
                                            {"center", {-74.08, 4.6}},
                                            {"radius_m", 150}}})}},
       {4.6, -74.08}, {4.7, -74.08}},
  };
  for (const auto &c : cases) {
    const auto fences = read_site_geofences(c.site);
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(fences.size(), 1u) << c.name;
    EXPECT_TRUE(contains(fences[0], c.inside)) << c.name;
    EXPECT_FALSE(contains(fences[0], c.outside)) << c.name;
  }
}

// An unusable shape gives an empty list and must not throw, so such a site counts as one without a
// geofence.
TEST(Geofence, UnusableShapesAreNoGeofence) {
  // Each entry breaks one rule: the type is case-sensitive, a circle needs a radius, coordinates
  // must be numbers and not text, a polygon needs more than two points, and the geofence must be
  // an object.
  const json cases[] = {
      {{"geofence", nullptr}},
      json::object(),
      {{"geofence", {{"type", "Circle"}, {"center", {-74.08, 4.6}}, {"radius_m", 150}}}},
      {{"geofence", {{"type", "circle"}, {"center", {-74.08, 4.6}}}}},
      {{"geofence", {{"type", "circle"}, {"center", {{"lat", "4.6"}, {"lng", "-74.08"}}}, {"radius_m", 5}}}},
      {{"geofence", {{"type", "polygon"}, {"coordinates", {{-74.0, 4.0}, {-74.1, 4.1}}}}}},
      {{"geofence", "circle"}},
  };
  for (const auto &site : cases) {
    EXPECT_TRUE(read_site_geofences(site).empty()) << site.dump();
  }
}

TEST(Geofence, PolygonHoleIsOutside) {
  // Neither ring repeats its first position, so both rely on being closed implicitly.
  const json hole = json::array({json::array({-74.006, 4.004}), json::array({-74.004, 4.004}),
                                 json::array({-74.004, 4.006}), json::array({-74.006, 4.006})});
  const json outer = json::array({json::array({-74.01, 4.0}), json::array({-74.0, 4.0}),
                                  json::array({-74.0, 4.01}), json::array({-74.01, 4.01})});
  // The first ring is the outline and the one after it is cut out.
  const auto fences = read_site_geofences(
      {{"geofence", {{"type", "polygon"}, {"coordinates", {outer, hole}}}}});
  ASSERT_EQ(fences.size(), 1u);
  // Latitude 4.002 is inside the outline, which spans 4.0 to 4.01, but short of the hole, which
  // spans 4.004 to 4.006. The second point is the middle of both rings.
  EXPECT_TRUE(contains(fences[0], {4.002, -74.002}));
  EXPECT_FALSE(contains(fences[0], {4.005, -74.005}));
}

// The two circles lie 0.1 degrees apart, about 11 km, so with 100 m radii no position is in both.
TEST(Geofence, VerdictNamesTheHoldingOrNearestFence) {
  const auto fences = read_site_geofences(
      json{{"geofences",
            json::array({json{{"type", "circle"}, {"name", "Norte"}, {"center", {-74.08, 4.7}},
                              {"radius_m", 100}},
                         json{{"type", "circle"}, {"name", "Sur"}, {"center", {-74.08, 4.6}},
                              {"radius_m", 100}}})}});
  ASSERT_EQ(fences.size(), 2u);

  // The holding fence is second in the list, so returning the first entry would not pass.
  auto v = judge_position(fences, {4.6, -74.08});
  EXPECT_TRUE(v.has_geofences);
  EXPECT_TRUE(v.inside);
  EXPECT_EQ(v.name, "Sur");

  // About 1.1 km from Norte and 10 km from Sur: outside both, yet the nearer one is still named.
  v = judge_position(fences, {4.69, -74.08});
  EXPECT_FALSE(v.inside);
  EXPECT_EQ(v.name, "Norte");

  // No fences at all must be distinguishable from being outside one: inside is false in both, but
  // has_geofences and the missing name tell them apart.
  v = judge_position({}, {4.6, -74.08});
  EXPECT_FALSE(v.has_geofences);
  EXPECT_FALSE(v.inside);
  EXPECT_FALSE(v.name.has_value());
}

}  // namespace
}  // namespace vxgo::service
