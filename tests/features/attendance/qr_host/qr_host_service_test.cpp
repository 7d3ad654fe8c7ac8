// The QR host's code against the reference service: a check-in carrying the
// code of the current step is accepted, one from three steps ago refused.

#include "core/crypto/totp.h"
#include "core/platform/clock.h"
#include "features/attendance/domain/qr_check_in_payload.h"
#include "features/attendance/qr_host/data/qr_host_remote_datasource.h"
#include "features/attendance/qr_host/data/qr_host_repository_impl.h"
#include "features/attendance/qr_host/domain/qr_host_rules.h"
#include "service_fixture.h"
#include "support/test_support.h"

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// Not the default: the code must follow the secret that both sides are given.
const char* const kSecret = "qr-host-e2e-secret:abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJK";

class QrHostAgainstService : public vxgo::service::testing::ServiceFixture {
protected:
    void configure(vxgo::service::Config& config) override { config.qr_secret = kSecret; }

    QDateTime serviceNow() const { return QDateTime::fromMSecsSinceEpoch(clock_.ms.load()); }

    // ana (tenant brisano) checks in at site 7, point 101, with `token`.
    vxgo::service::testing::Reply checkIn(const std::string& token, const QrCheckInPayload& scanned) {
        auto body = check_in_body("7", std::nullopt, "qr_code");
        body["check_in_point_id"] = scanned.checkInPointId.toStdString();
        body["qr_token"] = scanned.token.toStdString();
        return post("/api/v1/attendance/records/check-in", body, token);
    }
};

}  // namespace

TEST_F(QrHostAgainstService, TheCurrentCodeIsAcceptedAndAStaleOneRefused) {
    ASSERT_EQ(QString::fromLatin1(kSecret).size(), 66);
    auto clock = std::make_shared<FakeClock>(serviceNow());
    QrHostRepositoryImpl repository(
        std::make_shared<QrHostRemoteDatasourceMock>(QString::fromLatin1(kSecret), clock,
                                                     QrHostRemoteDatasourceMock::Options{1ms, 1ms}));
    const auto activated = run(repository.activate(QStringLiteral("101")));
    ASSERT_FALSE(activated.isFailure());
    const QrHostSession session = activated.value();
    const std::string token = login("ana");

    // What a worker's scanner reads off the host's screen, three steps ago.
    const auto stale = QrCheckInPayload::tryParse(qrHostCheckInText(session, clock->now().addSecs(-30)));
    ASSERT_TRUE(stale);
    const auto refused = checkIn(token, *stale);
    EXPECT_EQ(refused.status, 422) << refused.raw;
    EXPECT_EQ(refused.body["code"], "ERR_QR_TOKEN_INVALID") << refused.raw;

    const auto current = QrCheckInPayload::tryParse(qrHostCheckInText(session, clock->now()));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->token, Totp(clock).current(session.secret));
    const auto accepted = checkIn(token, *current);
    EXPECT_EQ(accepted.status, 201) << accepted.raw;
    EXPECT_EQ(accepted.body["data"]["check_in_method"], "qr_code") << accepted.raw;
}
