// The remote data sources against a real HTTP server on loopback: answer
// shapes, error mappings and what goes on the wire.

#include "attendance_test_support.h"
#include "core/network/api_paths.h"
#include "core/network/json_read.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/data/geofence_status_api.h"
#include "features/attendance/data/site_remote_datasource.h"
#include "support/stub_server.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

// The paths are written out here instead of being built with ApiPaths. A data source that asks for
// a different path therefore misses the answer registered on the stub, and its test fails.
const std::string kSites = "/api/v1/attendance/sites/mine";
const std::string kPoints7 = "/api/v1/attendance/sites/7/check-in-points";
const std::string kCheckIn = "/api/v1/attendance/records/check-in";
const std::string kCheckOut = "/api/v1/attendance/records/check-out";
const std::string kMine = "/api/v1/attendance/records/mine";

// Expected for a 422 whose code is ERR_OUTSIDE_GEOFENCE; it replaces the service's own message.
const QString kOutside = QStringLiteral(
    "Estás fuera de la cobertura de los puntos de registro. Si crees que esto es un error, contacta a tu supervisor.");
// Expected for a 409, whatever its body says, even when the body is empty.
const QString kOpenEntry = QStringLiteral("Tienes una entrada abierta. Haz check-out antes de iniciar otra.");

// The stub must be declared before the client, because members are initialised in order and the
// client takes its origin. GoogleTest builds a new fixture per test, so registered answers and the
// log of received requests start empty.
class RemoteTest : public ::testing::Test {
protected:
    StubServer server;
    std::shared_ptr<HttpClient> client = serviceClient(server.origin());
};

// What an exception of the AppException family became.
struct Raised {
    // One of "auth", "network", "server" or "nothing", as set by raisedBy.
    std::string kind;
    QString message;
    // Both members take part, so an EXPECT_EQ on two Raised values checks the exception type and
    // its text together.
    bool operator==(const Raised&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to make a failed comparison
// readable.
inline void PrintTo(const Raised& r, std::ostream* os) { *os << r.kind << " \"" << r.message.toStdString() << "\""; }

// Runs the task to its end and turns the outcome into a comparable value. An exception outside the
// three caught types passes through and fails the test, so cases that expect JsonTypeError or
// InvalidPathSegment use expectRaises instead.
template <class T>
Raised raisedBy(QCoro::Task<T>&& task) {
    try {
        run(std::move(task));
    } catch (const AuthException& e) {
        return {"auth", e.message()};
    } catch (const NetworkException& e) {
        return {"network", e.message()};
    } catch (const ServerException& e) {
        return {"server", e.message()};
    }
    // Reached when the task finished without throwing; its result is dropped.
    return {"nothing", {}};
}

// The default text is what a server error carries when the body offers no usable message.
Raised serverError(const QString& m = QStringLiteral("Error del servidor")) { return {"server", m}; }
// Besides a failed connection, the site and point sources also report 403, 404 and 422 this way.
Raised network() { return {"network", QStringLiteral("Sin conexión a internet")}; }
Raised auth() { return {"auth", QStringLiteral("Sesión expirada")}; }

}  // namespace

// ---- sites and check-in points -----------------------------------------------

TEST_F(RemoteTest, ListAnswersWrappedBareOrNull) {
    SiteRemoteDatasourceImpl sites(client);
    // Ids may be numbers or text: 7 is read as "7", while "obra-norte" stays as it is.
    server.answer(kSites, 200, R"({"data": [{"id": 7, "name": "Bodega"}, {"id": "obra-norte", "name": "Obra"}]})");
    const auto list = run(sites.getSites(QStringLiteral("1")));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, QStringLiteral("7"));
    EXPECT_EQ(list[1].id, QStringLiteral("obra-norte"));
    // The tenant comes from the argument; the answer does not contain one.
    EXPECT_EQ(list[1].tenantId, QStringLiteral("1"));

    server.answer(kSites, 200, R"({"data": null})");
    EXPECT_TRUE(run(sites.getSites(QStringLiteral("1"))).isEmpty());
    // An object without "data" counts as an empty list, just like a null "data".
    server.answer(kSites, 200, R"({"meta": 1})");
    EXPECT_TRUE(run(sites.getSites(QStringLiteral("1"))).isEmpty());

    CheckInPointRemoteDatasourceImpl points(client);
    server.answer(kPoints7, 200, R"([{"id": 101, "site_id": 7, "name": "Muelle", "lat": 4.6, "lng": -74.08}])");
    const auto bare = run(points.getBySite(QStringLiteral("7"), QStringLiteral("1")));
    ASSERT_EQ(bare.size(), 1);
    // The answer gives no radius, so the default of 50 applies.
    EXPECT_EQ(bare[0].radiusMeters, 50);

    // These differ from the empty cases above: an object where the list belongs, a list item that
    // is not an object, and a bare string raise a type error.
    for (const char* body : {R"({"data": {"id": 1}})", R"({"data": [1]})", R"("text")"}) {
        server.answer(kSites, 200, body);
        expectRaises<JsonTypeError>(sites.getSites(QStringLiteral("1")));
    }
}

TEST_F(RemoteTest, SitesAndPointsMapA401Differently) {
    SiteRemoteDatasourceImpl sites(client);
    CheckInPointRemoteDatasourceImpl points(client);
    struct Case {
        int status;
        Raised forSites;
        Raised forPoints;
    };
    // The two sources part only at 401, where sites report an expired session and points a
    // connection problem. The 5xx rows expect the fixed text, so the "del servicio" message in the
    // body must not reach the caller.
    const Case cases[] = {
        {401, auth(), network()},   {403, network(), network()}, {404, network(), network()},
        {422, network(), network()}, {500, serverError(), serverError()},   {503, serverError(), serverError()},
    };
    for (const auto& c : cases) {
        server.answer(kSites, c.status, R"({"message": "del servicio"})");
        server.answer(kPoints7, c.status, R"({"message": "del servicio"})");
        EXPECT_EQ(raisedBy(sites.getSites(QStringLiteral("1"))), c.forSites) << c.status;
        EXPECT_EQ(raisedBy(points.getBySite(QStringLiteral("7"), QStringLiteral("1"))), c.forPoints) << c.status;
    }
    auto offline = serviceClient(unreachableOrigin());
    EXPECT_EQ(raisedBy(SiteRemoteDatasourceImpl(offline).getSites(QStringLiteral("1"))), network());
    EXPECT_EQ(raisedBy(CheckInPointRemoteDatasourceImpl(offline).getBySite(QStringLiteral("7"), QStringLiteral("1"))),
              network());
}

TEST_F(RemoteTest, ASiteIdTravelsAsOnePathSegment) {
    CheckInPointRemoteDatasourceImpl points(client);
    // Unescaped, this id would turn the request into one for another site's
    // points with a query of its own.
    const QString crafted = QStringLiteral("7/check-in-points?x=1#");
    // No answer is registered for this path, so the outcome is ignored and the test looks at the
    // recorded request. raisedBy is used because it absorbs an error status.
    raisedBy(points.getBySite(crafted, QStringLiteral("1")));  // whatever the stub answers
    const auto seen = server.last();
    // The slash becomes %2F, the question mark %3F, the equals sign %3D and the hash %23, which
    // leaves the whole id between "sites/" and the real suffix.
    EXPECT_EQ(seen.target, "/api/v1/attendance/sites/7%2Fcheck-in-points%3Fx%3D1%23/check-in-points");
    EXPECT_TRUE(seen.params.empty());

    // Escaping works on UTF-8 bytes: the space gives %20 and ñ gives the two bytes %C3%B1.
    EXPECT_EQ(ApiPaths::checkInPoints(QStringLiteral("obra norte ñ")),
              QStringLiteral("/api/v1/attendance/sites/obra%20norte%20%C3%B1/check-in-points"));
    // Dot segments would be folded away by the URL layer: they are refused.
    for (const char* id : {"", ".", ".."}) {
        // An empty id is refused along with the dot segments.
        EXPECT_THROW(ApiPaths::geofenceStatus(QString::fromLatin1(id)), InvalidPathSegment) << id;
        expectRaises<InvalidPathSegment>(points.getBySite(QString::fromLatin1(id), QStringLiteral("1")));
    }
    EXPECT_EQ(server.received().size(), 1u);  // nothing of the refused ones went out
}

// ---- geofence status -------------------------------------------------------------

TEST_F(RemoteTest, GeofenceStatus) {
    GeofenceStatusApi api(client);
    const std::string path = "/api/v1/attendance/sites/7/geofences/status";
    server.answer(path, 200, R"({"data": {"inside": true, "has_geofences": true, "geofence_name": "Patio"}})");
    EXPECT_EQ(run(api.check(QStringLiteral("7"), 4.6001, -74.0801)),
              (GeofenceStatus{true, true, QStringLiteral("Patio")}));
    // Coordinates travel in short decimal form, with no rounding digits added.
    EXPECT_EQ(server.last().params.find("lat")->second, "4.6001");
    EXPECT_EQ(server.last().params.find("lng")->second, "-74.0801");

    // The flags are read strictly: the text "true" and the number 1 both count as false. A null
    // name is accepted and becomes an empty optional.
    server.answer(path, 200, R"({"data": {"inside": "true", "has_geofences": 1, "geofence_name": null}})");
    EXPECT_EQ(run(api.check(QStringLiteral("7"), 0, 0)), (GeofenceStatus{false, false, std::nullopt}));

    // A failed check yields nullopt instead of an exception. That covers an error status with a
    // readable body, null data, a list, an empty body and a name of the wrong type.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {500, R"({"data": {"inside": true}})"},
             {200, R"({"data": null})"},
             {200, R"([1, 2])"},
             {200, ""},
             {200, R"({"data": {"inside": true, "geofence_name": 5}})"}}) {
        server.answer(path, status, body);
        EXPECT_EQ(run(api.check(QStringLiteral("7"), 0, 0)), std::nullopt) << status << body;
    }
    EXPECT_EQ(run(GeofenceStatusApi(serviceClient(unreachableOrigin())).check(QStringLiteral("7"), 0, 0)),
              std::nullopt);
    // The refused path segment, which ApiPaths reports by throwing, also ends as nullopt here.
    EXPECT_EQ(run(api.check(QStringLiteral(".."), 0, 0)), std::nullopt);
}

// ---- attendance records --------------------------------------------------------

TEST_F(RemoteTest, CheckInAnswers) {
    AttendanceRemoteDatasourceImpl remote(client);
    const Json payload = Json::parse(R"({"client_id": "c1", "site_id": "7", "method": "gps"})");

    server.answer(kCheckIn, 201, R"({"data": {"id": 55}})");
    EXPECT_EQ(run(remote.checkIn(payload)), QStringLiteral("55"));
    EXPECT_EQ(server.last().body, payload.dump());  // sent as given, member order kept

    // The id is also accepted outside "data" and under "record_id".
    server.answer(kCheckIn, 200, R"({"record_id": "r-9"})");
    EXPECT_EQ(run(remote.checkIn(payload)), QStringLiteral("r-9"));
    // Nulls are skipped: "data" is null, so the outer object is read; its "id" is null, so
    // "record_id" supplies 7, returned as "7".
    server.answer(kCheckIn, 200, R"({"data": null, "id": null, "record_id": 7})");
    EXPECT_EQ(run(remote.checkIn(payload)), QStringLiteral("7"));

    // A success status is not enough. Without an id the check-in is reported as a server error.
    server.answer(kCheckIn, 201, R"({"data": {}})");
    EXPECT_EQ(raisedBy(remote.checkIn(payload)), serverError(QStringLiteral("Respuesta de check-in sin id")));

    // The score is optional and stays empty when the answer leaves it out.
    server.answer(kCheckIn, 201, R"({"data": {"id": 56, "face_verified": true}})");
    EXPECT_EQ(run(remote.checkInWithFace(payload)), (FaceCheckInResult{QStringLiteral("56"), true, std::nullopt}));
    server.answer(kCheckIn, 201, R"({"data": {"id": 57, "face_verified": false, "face_match_score": 0.41}})");
    EXPECT_EQ(run(remote.checkInWithFace(payload)), (FaceCheckInResult{QStringLiteral("57"), false, 0.41}));

    // Answers of an unexpected shape are not mapped.
    for (const char* body : {R"([{"id": 1}])", R"("ok")", R"({"data": [1]})"}) {
        server.answer(kCheckIn, 201, body);
        expectRaises<JsonTypeError>(remote.checkIn(payload));
    }
    // The id is valid, but a score that is not a number still makes the answer unreadable.
    server.answer(kCheckIn, 201, R"({"data": {"id": 58, "face_match_score": "high"}})");
    expectRaises<JsonTypeError>(remote.checkInWithFace(payload));
}

TEST_F(RemoteTest, ErrorMappingOfTheRecordsApi) {
    AttendanceRemoteDatasourceImpl remote(client);
    struct Case {
        int status;
        const char* body;
        Raised expected;
    };
    // A 401 wins over the code in its body. For 422 the geofence code selects the fixed text,
    // while another code lets the service's message through. A body that is not an object, or a
    // message that is empty or not text, falls back to the default. A 404 is a server error here,
    // unlike for sites.
    const Case cases[] = {
        {401, R"({"message": "Token vencido", "code": "ERR_OUTSIDE_GEOFENCE"})", auth()},
        {422, R"({"message": "Fuera", "code": "ERR_OUTSIDE_GEOFENCE"})", serverError(kOutside)},
        {422, R"({"message": "Token QR no válido", "code": "ERR_QR_TOKEN_INVALID"})",
         serverError(QStringLiteral("Token QR no válido"))},
        {422, R"(["ERR_OUTSIDE_GEOFENCE"])", serverError()},
        {409, R"({"message": "otra cosa"})", serverError(kOpenEntry)},
        {409, "", serverError(kOpenEntry)},
        {500, R"({"message": ""})", serverError()},
        {500, R"({"message": 12})", serverError()},
        {503, R"({"message": "Mantenimiento"})", serverError(QStringLiteral("Mantenimiento"))},
        {404, "", serverError()},
    };
    // The same answer is set on three paths because check-in, check-out and history must map
    // errors alike.
    for (const auto& c : cases) {
        server.answer(kCheckIn, c.status, c.body);
        server.answer(kCheckOut, c.status, c.body);
        server.answer(kMine, c.status, c.body);
        EXPECT_EQ(raisedBy(remote.checkIn(Json::object())), c.expected) << c.status << c.body;
        EXPECT_EQ(raisedBy(remote.checkOut(QDateTime::currentDateTime(), QStringLiteral("9"))), c.expected) << c.status;
        EXPECT_EQ(raisedBy(remote.getMyRecords(QDateTime::currentDateTime(), QDateTime::currentDateTime(), 200)),
                  c.expected)
            << c.status;
    }
    AttendanceRemoteDatasourceImpl offline(serviceClient(unreachableOrigin()));
    EXPECT_EQ(raisedBy(offline.checkIn(Json::object())), network());
    EXPECT_EQ(raisedBy(offline.checkInWithFace(Json::object())), network());
}

TEST_F(RemoteTest, CheckOutAndHistoryRequests) {
    AttendanceRemoteDatasourceImpl remote(client);
    // Check-out needs nothing from the answer, so empty data is enough.
    server.answer(kCheckOut, 200, R"({"data": {}})");
    // 14:30 in a zone five hours behind UTC.
    run(remote.checkOut(QDateTime(QDate(2024, 5, 1), QTime(14, 30), Qt::OffsetFromUTC, -5 * 3600),
                        QStringLiteral("981")));
    // The local time is converted to UTC, 14:30 plus five hours giving 19:30, and written with
    // milliseconds.
    EXPECT_EQ(server.last().body, R"({"record_id":"981","check_out_at":"2024-05-01T19:30:00.000Z"})");

    // Items that are not objects are dropped without an error, so 1 and "x" vanish and two records
    // remain.
    server.answer(kMine, 200, R"({"data": [1, {"id": 2}, "x", {"id": 3}]})");
    const auto records = run(remote.getMyRecords(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC),
                                                 QDateTime(QDate(2024, 5, 7), QTime(23, 59, 59, 999), Qt::UTC), 200));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].dump(), R"({"id":2})");
    const auto seen = server.last();
    EXPECT_EQ(seen.params.find("from")->second, "2024-05-01T00:00:00.000Z");
    EXPECT_EQ(seen.params.find("to")->second, "2024-05-07T23:59:59.999Z");
    EXPECT_EQ(seen.params.find("limit")->second, "200");

    // Null, missing or non-list "data" means no records.
    for (const char* body : {R"({"data": null})", R"({"data": {"id": 1}})", R"({})"}) {
        server.answer(kMine, 200, body);
        EXPECT_TRUE(run(remote.getMyRecords(QDateTime::currentDateTime(), QDateTime::currentDateTime(), 200)).empty())
            << body;
    }
    // A bare array is refused here, although the site list accepts one.
    server.answer(kMine, 200, R"([{"id": 1}])");
    expectRaises<JsonTypeError>(remote.getMyRecords(QDateTime::currentDateTime(), QDateTime::currentDateTime(), 200));
}
