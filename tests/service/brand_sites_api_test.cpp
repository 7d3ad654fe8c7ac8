// Brand lookup with its logo images, the worker's sites, check-in points and
// the geofence verdict, in the shapes the client reads.

#include "service_fixture.h"

namespace vxgo::service::testing {
namespace {

// Sends GET requests through the fixture's get(), with a token from login() where the route needs
// one, and compares status and JSON body with the seeded demo data. The tests share that data set,
// so a change to a site, its assignments or its fences shows up in several of them at once.
class BrandSitesApi : public ServiceFixture {};

TEST_F(BrandSitesApi, BrandOfEachKindOfTenant) {
  const Reply brisano = get("/api/v1/brand?subdomain=brisano");
  // ASSERT stops the test here on failure, because the lines below index into the body and would
  // otherwise read keys an error reply does not have.
  ASSERT_EQ(brisano.status, 200) << brisano.raw;
  const json &b = brisano.body["data"];
  EXPECT_EQ(b["tenant_name"], "Brisano Instalaciones");
  EXPECT_EQ(b["tenant_logo_url"], service_->base_url() + "/assets/logos/brisano.png");

  // Only the parent organisation's logo: the tenant logo is empty text.
  const Reply lumen = get("/api/v1/brand?subdomain=lumen");
  ASSERT_EQ(lumen.status, 200);
  EXPECT_EQ(lumen.body["data"]["tenant_logo_url"], "");
  EXPECT_EQ(lumen.body["data"]["org_logo_url"], service_->base_url() + "/assets/logos/vorlantix.png");

  const Reply bare = get("/api/v1/brand?subdomain=sinlogo");
  ASSERT_EQ(bare.status, 200);
  // Two kinds of "no logo" are kept apart: the tenant logo is empty text, the organisation logo is
  // JSON null.
  EXPECT_EQ(bare.body["data"]["tenant_logo_url"], "");
  EXPECT_TRUE(bare.body["data"]["org_logo_url"].is_null());

  // The access ID is typed by people.
  EXPECT_EQ(get("/api/v1/brand?subdomain=%20Brisano%20").status, 200);

  const Reply unknown = get("/api/v1/brand?subdomain=nadie");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.body["message"].is_string());
  // Leaving the parameter out is a bad request (400), while a well-formed but unknown name is 404.
  EXPECT_EQ(get("/api/v1/brand").status, 400);
}

TEST_F(BrandSitesApi, LogoUrlsServePngImages) {
  for (const char *asset : {"brisano", "vorlantix"}) {
    const Reply r = get(std::string("/assets/logos/") + asset + ".png");
    ASSERT_EQ(r.status, 200) << asset;
    EXPECT_EQ(r.content_type, "image/png");
    // The first eight bytes must be the PNG signature, so a text body sent with the right content
    // type would still fail.
    EXPECT_EQ(r.raw.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  const Reply missing = get("/assets/logos/nadie.png");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.body["message"].is_string());
}

// Collects the ids in list order as json values, not strings, because one list mixes numbers and
// text: 7 and "obra-norte" are both ids, and a 7 sent as "7" would compare unequal. An empty list
// gives an empty vector.
std::vector<json> ids_of(const json &list) {
  std::vector<json> ids;
  for (const auto &s : list) ids.push_back(s["id"]);
  return ids;
}

TEST_F(BrandSitesApi, SitesAreThoseOfTheWorkerOrAllForSupervisors) {
  const Reply ana = get("/api/v1/attendance/sites/mine", login("ana"));
  ASSERT_EQ(ana.status, 200) << ana.raw;
  // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
  // inside the braces. Order is compared too.
  EXPECT_EQ(ids_of(ana.body["data"]), (std::vector<json>{7, "obra-norte", 12, 15}));
  // luis has the same list without obra-norte, which SitesOfOthersAreNotReachable relies on for
  // its 403.
  EXPECT_EQ(ids_of(get("/api/v1/attendance/sites/mine", login("luis")).body["data"]),
            (std::vector<json>{7, 12, 15}));
  EXPECT_EQ(get("/api/v1/attendance/sites/mine", login("sofia")).body["data"].size(), 4u);
  EXPECT_EQ(ids_of(get("/api/v1/attendance/sites/mine", login("marta")).body["data"]),
            (std::vector<json>{"planta-lumen"}));
}

TEST_F(BrandSitesApi, SitesCarryEveryGeofenceForm) {
  // Held by value: the Reply is a temporary, so a reference into its body would dangle after this
  // line.
  const json sites = get("/api/v1/attendance/sites/mine", login("ana")).body["data"];
  // The indexes below follow the order checked in the previous test: 0 is site 7, 1 is obra-norte,
  // 2 is 12 and 3 is 15.
  ASSERT_EQ(sites.size(), 4u);
  // "geofences" array form, first a circle on a position array.
  EXPECT_TRUE(sites[0]["geofence"].is_null());
  // Positions are longitude first, as in GeoJSON, whereas the status query names lat and lng
  // separately.
  EXPECT_EQ(sites[0]["geofences"][0]["center"], json({-74.08, 4.6}));
  EXPECT_EQ(sites[0]["geofences"][0]["radius_m"], 150);
  // GeoJSON Polygon object with a hole.
  EXPECT_EQ(sites[1]["geofence"]["type"], "polygon");
  EXPECT_EQ(sites[1]["geofence"]["boundary"]["type"], "Polygon");
  // Two rings: the outer boundary and the hole.
  EXPECT_EQ(sites[1]["geofence"]["boundary"]["coordinates"].size(), 2u);
  // Circle from a position array.
  EXPECT_EQ(sites[2]["geofence"]["center"], json({-74.0636, 4.6486}));
  EXPECT_EQ(sites[2]["face_verification_required"], true);
  // No geofence, no address.
  EXPECT_TRUE(sites[3]["geofence"].is_null());
  // A missing key and a null value are different answers here: "geofence" is present as null,
  // "geofences" is absent.
  EXPECT_FALSE(sites[3].contains("geofences"));
  EXPECT_TRUE(sites[3]["address"].is_null());
}

TEST_F(BrandSitesApi, CheckInPointsWithAndWithoutRadius) {
  const std::string token = login("ana");
  const Reply r = get("/api/v1/attendance/sites/7/check-in-points", token);
  ASSERT_EQ(r.status, 200) << r.raw;
  const json &points = r.body["data"];
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0]["id"], 101);
  EXPECT_EQ(points[0]["site_id"], 7);
  EXPECT_EQ(points[0]["radius_meters"], 50.0);
  EXPECT_EQ(points[1]["id"], "p-7-muelle");
  // A point without a radius leaves the key out instead of sending null or 0.
  EXPECT_FALSE(points[1].contains("radius_meters"));
  EXPECT_TRUE(points[1]["lat"].is_number() && points[1]["lng"].is_number());

  // A site without points answers with an empty array, not null or an error.
  EXPECT_EQ(get("/api/v1/attendance/sites/15/check-in-points", token).body["data"], json::array());
}

TEST_F(BrandSitesApi, SitesOfOthersAreNotReachable) {
  const std::string luis = login("luis");
  // Another tenant's site does not exist for this user; an unassigned one is refused.
  const Reply foreign = get("/api/v1/attendance/sites/planta-lumen/check-in-points", luis);
  EXPECT_EQ(foreign.status, 404);
  EXPECT_TRUE(foreign.body["message"].is_string());
  const Reply unassigned = get("/api/v1/attendance/sites/obra-norte/check-in-points", luis);
  EXPECT_EQ(unassigned.status, 403);
  EXPECT_TRUE(unassigned.body["message"].is_string());
  // The coordinates are valid, so the 403 can only come from the site access rule, which holds for
  // this route as well.
  EXPECT_EQ(get("/api/v1/attendance/sites/obra-norte/geofences/status?lat=4.6967&lng=-74.0449", luis)
                .status,
            403);
}

TEST_F(BrandSitesApi, GeofenceStatusIsComputed) {
  const std::string token = login("ana");
  struct Case {
    const char *site;
    const char *query;
    bool has;
    bool inside;
    // A json value, so that a row can expect either text or null.
    json name;
  };
  // The first fence of site 7 is a 150 m circle around 4.6, -74.08. The point 4.6012, -74.0785 is
  // about 133 m north and 166 m east of that centre, roughly 213 m away, so only the second fence
  // can hold it. At 4.58 the point is over 2 km off, yet a fence name is still reported. Site 12
  // has a fence without a name, site 15 has no fence.
  const Case cases[] = {
      {"7", "lat=4.6&lng=-74.08", true, true, "Bodega Central"},
      // Only the second fence of the "geofences" array holds this point.
      {"7", "lat=4.6012&lng=-74.0785", true, true, "Patio de maniobras"},
      {"7", "lat=4.58&lng=-74.08", true, false, "Bodega Central"},
      {"obra-norte", "lat=4.6962&lng=-74.0448", true, true, "Perímetro Torre Norte"},
      {"obra-norte", "lat=4.6967&lng=-74.0441", true, false, "Perímetro Torre Norte"},  // hole
      {"12", "lat=4.6486&lng=-74.0636", true, true, nullptr},
      {"15", "lat=4.6&lng=-74.08", false, false, nullptr},
  };
  for (const auto &c : cases) {
    const Reply r = get(std::string("/api/v1/attendance/sites/") + c.site +
                            "/geofences/status?" + c.query,
                        token);
    ASSERT_EQ(r.status, 200) << c.site << " " << c.query << " " << r.raw;
    const json &d = r.body["data"];
    EXPECT_EQ(d["has_geofences"], c.has) << c.site << " " << c.query;
    EXPECT_EQ(d["inside"], c.inside) << c.site << " " << c.query;
    EXPECT_EQ(d["geofence_name"], c.name) << c.site << " " << c.query;
  }
}

TEST_F(BrandSitesApi, GeofenceStatusRefusesBadCoordinates) {
  const std::string token = login("ana");
  // One coordinate missing, text, just out of range (91, 180.5), NaN and empty. NaN needs its own
  // check, since it compares false with both limits and passes a test for being below or above
  // them.
  for (const char *query : {"lat=4.6", "lng=-74.08", "lat=abc&lng=-74.08", "lat=91&lng=0",
                            "lat=0&lng=180.5", "lat=nan&lng=0", "lat=&lng=0"}) {
    const Reply r = get(std::string("/api/v1/attendance/sites/7/geofences/status?") + query, token);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_TRUE(r.body["message"].is_string()) << query;
  }
  // Valid coordinates, so the 404 is about the unknown site.
  EXPECT_EQ(get("/api/v1/attendance/sites/99/geofences/status?lat=0&lng=0", token).status, 404);
}

}  // namespace
}  // namespace vxgo::service::testing
