// The face data source and state machine against the reference service,
// in-process over TLS: status, enrolment and deletion, a refusal with the
// service's words, and an expired session.

#include "core/error/app_exception.h"
#include "face_test_support.h"
#include "features/attendance/face/data/face_remote_datasource.h"
#include "features/attendance/face/data/face_repository_impl.h"
#include "features/attendance/face/presentation/face_bloc.h"
#include "service_fixture.h"

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Runs the data source, and the state machine on top of it, against a live service, so that what
// one request stores is what the next one reads back. The base fixture must start the service
// first, because the address, the authority file for TLS and the login token all come from it.
// Teardown goes the other way: data source, client, pending events, then the service. Tests change
// the session by writing to the shared store and observe results as status values, exceptions or
// machine states.
class FaceAgainstService : public vxgo::service::testing::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        store = std::make_shared<InMemorySecureStore>();
        run(store->write(QStringLiteral("access_token"), QString::fromStdString(login("ana"))));
        run(store->write(QStringLiteral("tenant_id"), QStringLiteral("1")));
        log = std::make_shared<QByteArray>();
        client = faceServiceClient(QString::fromStdString(service_->base_url()), store,
                                   QString::fromStdString(service_->ca_file().string()), log);
        remote = std::make_shared<FaceRemoteDatasourceImpl>(client);
    }

    void TearDown() override {
        // The data source was built on the client, so it goes first. A reference it still held
        // would keep the client and its connections open.
        remote.reset();
        // Dropping the client closes its kept-alive connections, which the
        // service would otherwise wait out when it stops.
        client.reset();
        // Lets Qt handle events still pending from the closed connections before the service
        // stops.
        QCoreApplication::processEvents();
        ServiceFixture::TearDown();
    }

    std::shared_ptr<InMemorySecureStore> store;
    std::shared_ptr<QByteArray> log;
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<FaceRemoteDatasourceImpl> remote;
};

const QString kPhoto = QStringLiteral("/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDA==");

}  // namespace

TEST_F(FaceAgainstService, EnrolReadAndDelete) {
    EXPECT_EQ(run(remote->getStatus()), FaceEnrollmentStatus{});  // ana has none

    const QDateTime consent = QDateTime::fromString(QStringLiteral("2030-05-01T10:00:00.250Z"), Qt::ISODateWithMs);
    run(remote->enroll(consent.toLocalTime(), {kPhoto, kPhoto}));
    const auto status = run(remote->getStatus());
    EXPECT_TRUE(status.enrolled);
    EXPECT_EQ(status.validationStatus, FaceValidationStatus::approved);
    EXPECT_EQ(status.modelVersion, std::optional(QStringLiteral("vxface-2")));
    // The consent time was sent from local time with 250 milliseconds. Losing them or shifting the
    // zone on the way would break this equality.
    EXPECT_EQ(status.consentAt, std::optional(consent.toLocalTime()));

    run(remote->deleteEnrollment());
    EXPECT_EQ(run(remote->getStatus()), FaceEnrollmentStatus{});
    run(remote->deleteEnrollment());  // deleting again: the same state

    EXPECT_FALSE(log->contains(kPhoto.toLatin1()));
}

TEST_F(FaceAgainstService, RefusalsAndAnExpiredSession) {
    // The service's own words for a refusal.
    const auto refused = raised<ServerException>(remote->enroll(QDateTime::currentDateTime(), {}));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->message().contains(QStringLiteral("photos_base64"))) << refused->message().toStdString();

    // The client is not rebuilt, so this works only because the token is taken from the store when
    // a request is made.
    run(store->write(QStringLiteral("access_token"), QStringLiteral("not-a-token")));
    const auto expired = raised<AuthException>(remote->getStatus());
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->message(), QStringLiteral("Sesión expirada"));
}

TEST_F(FaceAgainstService, TheMachineEnrolsAndAMachineClosedMidRequestIsLeftAlone) {
    // Each call builds a new machine with its own repository and use cases over the one shared
    // data source.
    auto makeBloc = [&] {
        return Bloc<FaceEvent, FaceState>::create<FaceBloc>(
            std::make_shared<FaceUseCases>(std::make_shared<FaceRepositoryImpl>(remote)));
    };
    auto bloc = makeBloc();
    bloc->add(FaceEnrollRequested{{kPhoto}, QDateTime::currentDateTime()});
    // Must stop the test on failure, since std::get on any other state would throw.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<FaceLoaded>(bloc->state()); }));
    EXPECT_TRUE(std::get<FaceLoaded>(bloc->state()).status.enrolled);
    bloc->close();

    auto closing = makeBloc();
    int announced = 0;
    QObject::connect(closing.get(), &BlocBase::stateChanged, closing.get(), [&] { ++announced; });
    closing->add(FaceStatusRequested{});
    ASSERT_EQ(announced, 1);  // FaceLoading; the request is on its way
    // Observes the machine's destruction without prolonging its life.
    std::weak_ptr<FaceBloc> weak = closing;
    closing->close();
    closing.reset();
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    // Still only the loading state: the answer to the running request announced nothing after
    // close().
    EXPECT_EQ(announced, 1);
}
