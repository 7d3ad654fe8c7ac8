// GeoJSON reading and the site and check-in point conversions.

#include "core/database/app_database.h"
#include "core/network/geo_json.h"
#include "core/network/json_read.h"
#include "features/attendance/data/site_model.h"

#include <gtest/gtest.h>

using namespace vxgo;

namespace {

// Checks how positions, polygons, sites and check-in points are read from JSON, and how sites and
// points survive the form in which they are stored. Array positions carry longitude first while
// Point takes latitude first, so expected values look swapped against their input. In the
// service's JSON a shape that is merely not recognised gives no point or no geofence, whereas many
// wrongly typed members raise JsonTypeError. Stored geofence text is read more leniently and falls
// back to no geofence. The storage tests copy a companion into a table row by hand, so no database
// is opened.
Json parse(const char* text) { return Json::parse(text); }

using P = GeoJson::Point;

}  // namespace

// The first two array elements are longitude and latitude: [-74.08, 4.6] becomes P{4.6, -74.08}.
// Objects are read by member name, so their order does not matter. Whatever yields no complete
// pair gives nullopt rather than an error.
TEST(GeoJson, ReadPointAcceptsEveryShapeTheServiceSends) {
    struct Case {
        const char* json;
        std::optional<P> expected;
    };
    const Case cases[] = {
        {R"([-74.08, 4.6])", P{4.6, -74.08}},
        {R"([-74.08, 4.6, 2600.5])", P{4.6, -74.08}},  // altitude ignored
        {R"([-74, 4])", P{4.0, -74.0}},                 // integers are numbers too
        {R"({"lat": 4.6, "lng": -74.08})", P{4.6, -74.08}},
        {R"({"lat": 4.6, "lon": -74.08, "lng": 1})", P{4.6, -74.08}},  // "lon" first
        {R"({"latitude": 4.6, "longitude": -74.08})", P{4.6, -74.08}},
        {R"({"lon": null, "lng": -74.08, "lat": 4.6})", P{4.6, -74.08}},  // null counts as absent
        {R"({"type": "Point", "coordinates": [-74.08, 4.6]})", P{4.6, -74.08}},
        {R"({"lat": "4.6", "lng": "-74.08"})", std::nullopt},  // texts, no coordinates
        {R"({"lat": 4.6})", std::nullopt},
        {R"([4.6])", std::nullopt},
        {R"(null)", std::nullopt},
        {R"("4.6,-74.08")", std::nullopt},
        {R"(4.6)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GeoJson::readPoint(parse(c.json)), c.expected) << c.json;
}

// An array with two or more elements is taken as a position, and then both must be numbers. A
// shorter one such as [4.6] only gives nullopt, and so do texts under "lat" and "lng" in an
// object.
TEST(GeoJson, APositionWithANonNumberRaisesATypeError) {
    for (const char* json : {R"(["-74.08", 4.6])", R"([-74.08, null])", R"([true, 4.6])",
                             R"({"type": "Point", "coordinates": [-74.08, "4.6"]})"})
        EXPECT_THROW(GeoJson::readPoint(parse(json)), JsonTypeError) << json;
}

TEST(GeoJson, ReadPolygonTakesTheOuterRingAndDropsUnreadablePoints) {
    // A Polygon object with a hole: the hole is ignored, the closing position kept.
    const auto withHole = GeoJson::readPolygon(parse(R"({"type": "Polygon", "coordinates": [
        [[-74.05, 4.69], [-74.04, 4.69], [-74.04, 4.70], [-74.05, 4.69]],
        [[-74.045, 4.695], [-74.044, 4.695], [-74.044, 4.696], [-74.045, 4.695]]]})"));
    // Four points, because the closing position repeats the first and is kept. None of the second
    // ring's points appear.
    EXPECT_EQ(withHole, (QList<P>{{4.69, -74.05}, {4.69, -74.04}, {4.70, -74.04}, {4.69, -74.05}}));

    // The entries "x" and [1] are shapes that readPoint answers with nullopt, so they are dropped
    // and two of the four entries remain.
    EXPECT_EQ(GeoJson::readPolygon(parse(R"([[-74.05, 4.69], {"lat": 4.7, "lng": -74.04}, "x", [1]])")),
              (QList<P>{{4.69, -74.05}, {4.7, -74.04}}));
    // One more level of nesting marks a list of rings instead of a list of positions, and the
    // first ring is taken.
    EXPECT_EQ(GeoJson::readPolygon(parse(R"([[[-74.05, 4.69], [-74.04, 4.69]]])")),
              (QList<P>{{4.69, -74.05}, {4.69, -74.04}}));  // bare rings
    // Missing coordinates, a text and an empty array all give an empty list, not an exception.
    EXPECT_TRUE(GeoJson::readPolygon(parse(R"({"type": "Polygon"})")).isEmpty());
    EXPECT_TRUE(GeoJson::readPolygon(parse(R"("polygon")")).isEmpty());
    EXPECT_TRUE(GeoJson::readPolygon(parse(R"([])")).isEmpty());
}

TEST(GeoJson, PositionIsLonThenLat) {
    // The arguments are latitude, then longitude, but the object is written with "lon" first.
    // Comparing the dumped text fixes that order as well as the names.
    EXPECT_EQ(GeoJson::position(4.6001, -74.0801).dump(), R"({"lon":-74.0801,"lat":4.6001})");
}

// ---- SiteModel -------------------------------------------------------------

TEST(SiteModel, ReadsTheFirstOfTheGeofencesWhenGeofenceIsNull) {
    // A null "geofence" counts as absent, so the list is consulted and its first entry, the
    // circle, is used. The numeric id 7 becomes the text "7", and the tenant comes from the
    // argument because the JSON has none.
    const Site site = SiteModel::fromJson(parse(R"({"id": 7, "name": "Bodega Central", "geofence": null,
        "geofences": [{"type": "circle", "center": [-74.08, 4.6], "radius_m": 150},
                      {"type": "polygon", "boundary": [[0,0],[0,1],[1,1]]}]})"),
                                          QStringLiteral("1"));
    EXPECT_EQ(site.id, QStringLiteral("7"));
    EXPECT_EQ(site.tenantId, QStringLiteral("1"));
    EXPECT_EQ(site.geofence, Geofence::circle({4.6, -74.08}, 150.0));
}

TEST(SiteModel, GeofenceShapes) {
    struct Case {
        const char* geofenceMembers;
        Geofence expected;
    };
    // A polygon needs three readable points: two positions and an "x" give no geofence. A null
    // member hands over to its alternative, "boundary" to "coordinates" and "radius_m" to
    // "radius_meters". The type must match exactly, so "Circle" is not recognised, and a circle
    // without a radius or a readable centre is none.
    const Case cases[] = {
        // A Polygon boundary with a hole: four points (closing one included).
        {R"("geofence": {"type": "polygon", "boundary": {"type": "Polygon", "coordinates": [
             [[-74.05, 4.69], [-74.04, 4.69], [-74.04, 4.70], [-74.05, 4.69]],
             [[-74.045, 4.695], [-74.044, 4.695], [-74.044, 4.696]]]}})",
         Geofence::polygon({{4.69, -74.05}, {4.69, -74.04}, {4.70, -74.04}, {4.69, -74.05}})},
        {R"("geofence": {"type": "polygon", "boundary": null, "coordinates": [{"lat": 1, "lng": 2}, {"lat": 3, "lng": 4}, {"lat": 5, "lng": 6}]})",
         Geofence::polygon({{1, 2}, {3, 4}, {5, 6}})},
        {R"("geofence": {"type": "polygon", "boundary": [[-74.05, 4.69], [-74.04, 4.69], "x"]})", Geofence::none()},
        {R"("geofence": {"type": "circle", "center": {"latitude": 4.6, "longitude": -74.08}, "radius_meters": 60})",
         Geofence::circle({4.6, -74.08}, 60.0)},
        {R"("geofence": {"type": "circle", "center": {"type": "Point", "coordinates": [-74.08, 4.6]}, "radius_m": null, "radius_meters": 60})",
         Geofence::circle({4.6, -74.08}, 60.0)},
        {R"("geofence": {"type": "circle", "center": [-74.08, 4.6]})", Geofence::none()},
        {R"("geofence": {"type": "circle", "center": {"lat": "4.6", "lng": "-74.08"}, "radius_m": 10})", Geofence::none()},
        {R"("geofence": {"type": "Circle", "center": [-74.08, 4.6], "radius_m": 10})", Geofence::none()},
        {R"("geofence": {"center": [-74.08, 4.6], "radius_m": 10})", Geofence::none()},
        {R"("geofence": [{"type": "circle", "center": [-74.08, 4.6], "radius_m": 10}])", Geofence::none()},
        // A non-null "geofence" wins over "geofences", whatever its type.
        {R"("geofence": "none", "geofences": [{"type": "circle", "center": [-74.08, 4.6], "radius_m": 10}])",
         Geofence::none()},
        {R"("geofences": [])", Geofence::none()},
        {R"("other": 1)", Geofence::none()},
    };
    for (const auto& c : cases) {
        // Each case holds bare members that are spliced in after the id: "other": 1 becomes {"id":
        // "s", "other": 1}.
        const std::string json = std::string(R"({"id": "s", )") + c.geofenceMembers + "}";
        EXPECT_EQ(SiteModel::fromJson(Json::parse(json), QStringLiteral("1")).geofence, c.expected) << json;
    }
}

TEST(SiteModel, NameAddressAndFaceFlag) {
    // A missing name gives an empty text, while a missing address stays nullopt. The flag is the
    // text "true", which does not count as true.
    const Site bare = SiteModel::fromJson(parse(R"({"id": "15", "face_verification_required": "true"})"),
                                          QStringLiteral("1"));
    EXPECT_EQ(bare.name, QString());
    EXPECT_FALSE(bare.address.has_value());
    EXPECT_FALSE(bare.faceVerificationRequired);
    EXPECT_TRUE(bare.geofence.isNone());

    // Only the JSON literal true sets the flag. A number or null reads as false and does not
    // raise, unlike a wrongly typed name or address.
    for (const char* flag : {"1", "false", "null"})
        EXPECT_FALSE(SiteModel::fromJson(Json::parse(std::string(R"({"id": 1, "face_verification_required": )") +
                                                     flag + "}"),
                                         QString())
                         .faceVerificationRequired);
    EXPECT_TRUE(SiteModel::fromJson(parse(R"({"id": 1, "face_verification_required": true, "address": "Cra 7"})"),
                                    QString())
                    .faceVerificationRequired);
}

TEST(SiteModel, WrongTypesRaise) {
    // A radius given as text raises, though a missing one only means no geofence. The id is
    // required, and the body must be an object. The centre fails because its array position holds
    // a text.
    for (const char* json : {R"({"id": 1, "name": 5})", R"({"id": 1, "address": ["x"]})",
                             R"({"id": 1, "geofence": {"type": "circle", "center": [-74, 4], "radius_m": "150"}})",
                             R"({"id": 1, "geofence": {"type": "circle", "center": ["-74", 4], "radius_m": 150}})",
                             R"({"name": "no id"})", R"([1])"})
        EXPECT_THROW(SiteModel::fromJson(parse(json), QString()), JsonTypeError) << json;
}

TEST(SiteModel, EveryGeofenceVariantSurvivesTheStoredForm) {
    const QList<Geofence> variants = {Geofence::none(), Geofence::circle({4.6001, -74.0801}, 150.0),
                                      Geofence::polygon({{4.69, -74.05}, {4.69, -74.04}, {4.7, -74.04}})};
    for (const auto& geofence : variants) {
        const Site site{QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("Bodega"),
                        std::optional<QString>(QStringLiteral("Cra 1")), geofence, true};
        const auto row = SiteModel::toCompanion(site, QDateTime::fromSecsSinceEpoch(1'700'000'000));
        ASSERT_TRUE(row.geofenceJson.present());
        // The column is present even for a site without a geofence and then holds null, so the
        // absence is written explicitly instead of leaving the column out.
        EXPECT_EQ(row.geofenceJson.get().has_value(), !geofence.isNone());
        // Filled by position, so the values must follow the field order of SitesTableData. A new
        // column has to be added here in the same place.
        const SitesTableData stored{row.id.get(),          row.tenantId.get(),
                                    row.name.get(),        row.address.get(),
                                    row.geofenceJson.get(), row.faceVerificationRequired.get(),
                                    row.updatedAt.get()};
        EXPECT_EQ(SiteModel::fromRow(stored), site);
    }
}

TEST(SiteModel, StoredFormWriterAndReaderDetails) {
    const Site circle{QStringLiteral("1"), QString(), QString(), std::nullopt, Geofence::circle({4.6, -74.08}, 150),
                      false};
    // Fixes the exact text that the writer stores. The radius was given as 150 but is held as a
    // floating-point number, hence 150.0.
    EXPECT_EQ(*SiteModel::toCompanion(circle).geofenceJson.get(),
              QStringLiteral(R"({"type":"circle","center":{"lat":4.6,"lng":-74.08},"radius_meters":150.0})"));

    // Puts the text into an otherwise minimal row and returns only the geofence read from it.
    auto fromStored = [](const char* text) {
        return SiteModel::fromRow(SitesTableData{QStringLiteral("1"), QString(), QString(), std::nullopt,
                                                 std::optional<QString>(QString::fromUtf8(text)), false, {}})
            .geofence;
    };
    // A bare array of points is read as a polygon from three points on, so two give none and the
    // three below give a polygon.
    EXPECT_EQ(fromStored(R"([{"lat":1,"lng":2},{"lat":3,"lng":4}])"), Geofence::none());
    EXPECT_EQ(fromStored(R"([{"lat":1,"lng":2},{"lat":3,"lng":4},{"lat":5,"lng":6}])"),
              Geofence::polygon({{1, 2}, {3, 4}, {5, 6}}));
    // The object form with a type has no such minimum: its single point is kept.
    EXPECT_EQ(fromStored(R"({"type":"polygon","points":[{"lat":1,"lng":2}]})"), Geofence::polygon({{1, 2}}));
    EXPECT_EQ(fromStored(""), Geofence::none());
    EXPECT_EQ(fromStored(R"({"type":"square"})"), Geofence::none());
    // Content the writer never produces reads as no geofence instead of
    // failing the whole site list.
    EXPECT_EQ(fromStored("not json"), Geofence::none());
    EXPECT_EQ(fromStored(R"({"type":"circle","center":{"lat":"1","lng":2},"radius_meters":5})"), Geofence::none());
}

// ---- CheckInPointModel -----------------------------------------------------

TEST(CheckInPointModel, DefaultsAndTruncation) {
    // The radius is cut to a whole number, not rounded: 30.9 becomes 30. Both ids end up as text
    // although they arrive as numbers.
    const auto point = CheckInPointModel::fromJson(parse(R"({"id": 101, "site_id": 7, "name": "Muelle",
        "lat": 4.6, "lng": -74.08, "radius_meters": 30.9})"), QStringLiteral("1"));
    EXPECT_EQ(point, (CheckInPoint{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("7"),
                                   QStringLiteral("Muelle"), 4.6, -74.08, 30}));

    const auto bare = CheckInPointModel::fromJson(parse(R"({"id": "p-7-muelle"})"), QStringLiteral("1"));
    // Only the id is required. Missing texts are empty, missing coordinates are 0.0 and a missing
    // radius is 50.
    EXPECT_EQ(bare, (CheckInPoint{QStringLiteral("p-7-muelle"), QStringLiteral("1"), QString(), QString(), 0.0, 0.0, 50}));

    // The last radius, 1e20, is a number but far beyond the integer range, so it must raise
    // instead of being converted.
    for (const char* json : {R"({"id": 1, "lat": "4.6"})", R"({"id": 1, "name": 3})",
                             R"({"id": 1, "radius_meters": "50"})", R"({"id": 1, "radius_meters": 1e20})"})
        EXPECT_THROW(CheckInPointModel::fromJson(parse(json), QString()), JsonTypeError) << json;

    const auto row = CheckInPointModel::toCompanion(point);
    const CheckInPointsTableData stored{row.id.get(), row.tenantId.get(), row.siteId.get(), row.name.get(),
                                        row.lat.get(), row.lng.get(), row.radiusMeters.get(), row.updatedAt.get()};
    EXPECT_EQ(CheckInPointModel::fromRow(stored), point);
}
