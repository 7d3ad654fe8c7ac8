// The face data source against a loopback stub: the status shapes it reads,
// how refusals and missing answers map to exceptions, and the enrolment it
// sends, whose photographs never reach the log.

#include "core/error/app_exception.h"
#include "core/network/json_read.h"
#include "face_test_support.h"
#include "features/attendance/face/data/face_remote_datasource.h"
#include "support/loopback.h"
#include "support/stub_server.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Drives the face data source through a real HTTP client against a server on the loopback
// interface, so status, enrolment and deletion pass through actual requests. The fixture seeds a
// secure store, builds the client on it and hands that client to the data source. A test first
// sets the answer for a path and then runs the matching task, because the answer must be in place
// when the request arrives. Readable answers are compared as whole status values, failing ones by
// exception type and message. The client's log collects in a buffer, which the enrolment test
// searches for photographs.
const std::string kStatusPath = "/api/v1/attendance/face/status";
const std::string kEnrollPath = "/api/v1/attendance/face/enroll";

class FaceDatasourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<InMemorySecureStore>();
        // The deletion test finds this token again as "Bearer token-1", although it builds its own
        // client, because both clients share this store.
        run(store->write(QStringLiteral("access_token"), QStringLiteral("token-1")));
        run(store->write(QStringLiteral("tenant_id"), QStringLiteral("1")));
        log = std::make_shared<QByteArray>();
        client = faceServiceClient(stub.origin(), store, std::nullopt, log);
        remote = std::make_shared<FaceRemoteDatasourceImpl>(client);
    }

    // Declared first and therefore destroyed last, so the server outlives the client and the data
    // source that talk to it.
    StubServer stub;
    std::shared_ptr<InMemorySecureStore> store;
    std::shared_ptr<QByteArray> log;
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<FaceRemoteDatasourceImpl> remote;
};

// The trailing Z in the text makes the result a UTC time, and ISODateWithMs keeps the
// milliseconds. Callers add toLocalTime() where local time is wanted.
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

}  // namespace

TEST_F(FaceDatasourceTest, StatusShapes) {
    const FaceEnrollmentStatus approved{true, QStringLiteral("vxface-2"), std::nullopt, FaceValidationStatus::approved};
    // The default value is also what a body without any usable member must give: not enrolled, no
    // model, no consent time.
    const FaceEnrollmentStatus nothing{};
    const struct {
        const char* name;
        const char* body;
        FaceEnrollmentStatus expected;
    } cases[] = {
        {"inside data", R"({"data":{"enrolled":true,"model":"vxface-2","validation_status":"approved"}})", approved},
        {"without data", R"({"enrolled":true,"model":"vxface-2","validation_status":"approved"})", approved},
        {"data not an object: the body itself",
         R"({"data":[1],"enrolled":true,"model":"vxface-2","validation_status":"approved"})", approved},
        {"capitals are not a status", R"({"enrolled":true,"model":"vxface-2","validation_status":"APPROVED"})",
         {true, QStringLiteral("vxface-2"), std::nullopt, FaceValidationStatus::notEnrolled}},
        {"model null: model_version", R"({"data":{"model":null,"model_version":"v1","validation_status":"pending"}})",
         {false, QStringLiteral("v1"), std::nullopt, FaceValidationStatus::pending}},
        {"model wins over model_version", R"({"model":"m","model_version":"v1","validation_status":"rejected"})",
         {false, QStringLiteral("m"), std::nullopt, FaceValidationStatus::rejected}},
        {"enrolled only as true: text", R"({"enrolled":"true"})", nothing},
        {"enrolled only as true: number", R"({"enrolled":1})", nothing},
        {"enrolled null, status unknown", R"({"enrolled":null,"validation_status":"not_enrolled"})", nothing},
        {"empty", R"({})", nothing},
        {"consent time", R"({"enrolled":true,"consent_at":"2030-05-01T10:00:00.000Z"})",
         {true, std::nullopt, utc("2030-05-01T10:00:00.000Z").toLocalTime(), FaceValidationStatus::notEnrolled}},
        {"unreadable consent time", R"({"enrolled":true,"consent_at":"ayer"})",
         {true, std::nullopt, std::nullopt, FaceValidationStatus::notEnrolled}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the request is made. The loop relies on the newest answer for a path being
        // the one served.
        stub.answer(kStatusPath, 200, c.body);
        // QDateTime compares instants, so the consent time case does not depend on the time zone
        // of the test machine.
        EXPECT_EQ(run(remote->getStatus()), c.expected);
    }
}

// A member of the wrong type raises instead of counting as absent. "enrolled" is the exception:
// {"enrolled":1} reads as false in the cases above, while {"model":1} raises here. A body that is
// valid JSON but not an object raises too.
TEST_F(FaceDatasourceTest, MembersOfAnotherTypeRaiseTheTypeError) {
    const char* bodies[] = {
        R"({"data":{"enrolled":true,"consent_at":12}})",
        R"({"model":1})",
        R"({"model":"m","model_version":2})",  // checked even when "model" is there
        R"({"validation_status":true})",
        R"(["not", "an", "object"])",
        R"("text")",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        stub.answer(kStatusPath, 200, body);
        raised<JsonTypeError>(remote->getStatus());
    }
}

namespace {

// Chooses the expected exception at run time, since a table row cannot carry the template argument
// that raised() needs.
enum class Kind { auth, server };

// The shared pointer is taken by value, so the coroutine frame keeps the data source alive until
// the enrolment has finished.
QCoro::Task<> enrollOnePhoto(std::shared_ptr<FaceRemoteDatasource> remote) {
    auto enrolling = remote->enroll(utc("2025-01-01T00:00:00.000Z"), {QStringLiteral("cA==")});
    co_await enrolling;
}

// Gives the message of the expected exception, or nullopt when another error or none came.
// raised() has already recorded a failure by then, and the caller's comparison with the message
// fails as well.
template <class T>
std::optional<QString> failureMessage(Kind kind, QCoro::Task<T>&& task) {
    if (kind == Kind::auth) {
        const auto e = raised<AuthException>(std::move(task));
        return e ? std::optional(e->message()) : std::nullopt;
    }
    const auto e = raised<ServerException>(std::move(task));
    return e ? std::optional(e->message()) : std::nullopt;
}

}  // namespace

TEST_F(FaceDatasourceTest, FailuresMapToTheirExceptions) {
    // The statuses 401 and 403 have fixed texts, so "token expired" is not passed on. A 400 passes
    // the service's message through. An empty message, an empty body or a 500 falls back to the
    // general text, which is why "boom" does not appear.
    const struct {
        int status;
        const char* body;
        Kind kind;
        const char* message;
    } cases[] = {
        {401, R"({"message":"token expired"})", Kind::auth, "Sesión expirada"},
        {403, "", Kind::auth, "Sin permiso"},
        // A refusal is the service's to explain, never a missing connection.
        {400, R"({"message":"El campo \"consent_at\" no es una fecha"})", Kind::server,
         "El campo \"consent_at\" no es una fecha"},
        {404, "", Kind::server, "Error del servidor"},
        {422, R"({"message":""})", Kind::server, "Error del servidor"},
        {500, R"({"message":"boom"})", Kind::server, "Error del servidor"},
        {503, "", Kind::server, "Error del servidor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        stub.answer(kStatusPath, c.status, c.body);
        // Both paths get the same answer, which holds reading and enrolling to one mapping.
        stub.answer(kEnrollPath, c.status, c.body);
        EXPECT_EQ(failureMessage(c.kind, remote->getStatus()), QString::fromUtf8(c.message)) << "status";
        EXPECT_EQ(failureMessage(c.kind, enrollOnePhoto(remote)), QString::fromUtf8(c.message)) << "enrol";
    }

    // No answer at all: nothing listens, or the connection is dropped.
    ClosingServer closing;
    for (const QString& origin : {closedPortOrigin(), closing.origin()}) {
        FaceRemoteDatasourceImpl offline(faceServiceClient(origin, store));
        const auto e = raised<NetworkException>(offline.getStatus());
        // Must stop the test on failure, because the next check dereferences the optional.
        ASSERT_TRUE(e) << origin.toStdString();
        EXPECT_EQ(e->message(), QStringLiteral("Sin conexión a internet"));
        EXPECT_TRUE(raised<NetworkException>(offline.deleteEnrollment()));
    }
}

// The stub answers GET and POST only; the deletion goes to a server that
// takes any method.
TEST_F(FaceDatasourceTest, DeletionAndItsFailures) {
    LoopbackServer server;
    FaceRemoteDatasourceImpl deleting(faceServiceClient(server.origin(), store));
    const std::string path = "/api/v1/attendance/face/enrollment";
    server.answer(path, Canned{200, R"({"data":{"enrolled":false}})"});
    run(deleting.deleteEnrollment());
    EXPECT_EQ(server.last().method, "DELETE");
    EXPECT_EQ(server.last().path, path);
    EXPECT_EQ(server.last().header("Authorization"), "Bearer token-1");

    server.answer(path, Canned{403, ""});
    EXPECT_EQ(failureMessage(Kind::auth, deleting.deleteEnrollment()), QStringLiteral("Sin permiso"));
    // The body is not JSON. The failure must still surface as a ServerException with the general
    // text, not as a parsing error.
    server.answer(path, Canned{502, "<html>bad gateway</html>", "text/html"});
    EXPECT_EQ(failureMessage(Kind::server, deleting.deleteEnrollment()), QStringLiteral("Error del servidor"));
}

TEST_F(FaceDatasourceTest, EnrolmentBodyAndALogWithoutPhotographs) {
    stub.answer(kEnrollPath, 201, R"({"data":{"enrolled":true}})");
    const QString first = QStringLiteral("UEhPVE8tT05FLWJ5dGVz");
    const QString second = QStringLiteral("UEhPVE8tVFdPLWJ5dGVz");
    // A consent moment with milliseconds, given in local time.
    run(remote->enroll(utc("2025-03-14T15:30:00.123Z").toLocalTime(), {second, first}));

    const auto request = stub.last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kEnrollPath);
    // Parsing and dumping evens out whitespace but keeps the member order, so names, order and
    // values are all fixed here. The local consent time is back in UTC with its 123 milliseconds,
    // and the photographs stay in the order given, second before first.
    EXPECT_EQ(Json::parse(request.body).dump(),
              R"({"consent":true,"consent_at":"2025-03-14T15:30:00.123Z","photos_base64":["UEhPVE8tVFdPLWJ5dGVz","UEhPVE8tT05FLWJ5dGVz"]})");

    // Shows that the request was logged at all. Without this check the two below would also pass
    // on an empty log.
    ASSERT_TRUE(log->contains(QByteArray::fromStdString(kEnrollPath)));
    EXPECT_FALSE(log->contains(first.toLatin1()));
    EXPECT_FALSE(log->contains(second.toLatin1()));
}

TEST_F(FaceDatasourceTest, ADataSourceDroppedWhileItsRequestRunsIsLeftAlone) {
    stub.handle(kStatusPath, [](const httplib::Request&, httplib::Response& a) {
        a.status = 200;
        a.set_content(R"({"enrolled":true})", "application/json");
    });
    // QCoro tasks start eagerly, so the call has already run to its first suspension when the
    // fixture's reference is dropped on the next line.
    auto task = remote->getStatus();
    remote.reset();  // the request holds what it needs
    EXPECT_TRUE(run(std::move(task)).enrolled);
}
