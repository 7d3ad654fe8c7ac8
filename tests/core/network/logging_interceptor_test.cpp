// The exchange log: its three entry formats, byte for byte, and its masking.

#include "core/network/interceptors.h"
#include "fakes.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

QByteArray utf8(const QString& s) { return s.toUtf8(); }

class ExchangeLog : public ::testing::Test {
protected:
    void SetUp() override {
        client = createHttpClient(testConfig(server.origin(), log), store);
        attachUnauthorizedInterceptor(*client, [] {});
        attachErrorToastInterceptor(*client, area, {});
    }
    QByteArray url(const char* path) const { return utf8(server.origin()) + path; }

    LoopbackServer server;
    LogCapture log;
    std::shared_ptr<InMemorySecureStore> store =
        storeWith({{"access_token", "tok-SECRET"}, {"tenant_id", "acme"}});
    std::shared_ptr<FakeMessageArea> area = std::make_shared<FakeMessageArea>();
    std::shared_ptr<HttpClient> client;
};

}  // namespace

TEST_F(ExchangeLog, ASignInIsLoggedWithItsSecretsMasked) {
    server.answer("/api/v1/platform-administration/auth/login",
                  {200, R"({"access_token":"A-SECRET","refresh_token":"R-SECRET","user":{"name":"Ana",)"
                        R"("password":"P-SECRET"},"sessions":[{"access_token":"B-SECRET","id":1}]})"});

    expectSuccess(client->post(QStringLiteral("/api/v1/platform-administration/auth/login"),
                     Json{{"username", "ana"}, {"password", "s3cret-SECRET"}}));

    const QByteArray expected =
        "\n→ [HTTP] POST " + url("/api/v1/platform-administration/auth/login") + "\n"
        "   Headers: Content-Type: application/json, Authorization: ********, X-Tenant-ID: acme\n"
        "   Body: {\"username\":\"ana\",\"password\":\"********\"}\n"
        "\n← [HTTP] 200 /api/v1/platform-administration/auth/login\n"
        "   Response: {\"access_token\":\"********\",\"refresh_token\":\"********\",\"user\":{\"name\":\"Ana\","
        "\"password\":\"********\"},\"sessions\":[{\"access_token\":\"********\",\"id\":1}]}\n";
    EXPECT_EQ(*log.text, expected);
    EXPECT_FALSE(log.text->contains("SECRET"));
}

TEST_F(ExchangeLog, AGetWithoutBodiesIsLoggedWithoutBodyAndWithANullResponse) {
    server.answer("/api/v1/attendance/face/status", {200, "", ""});
    run(store->remove(QStringLiteral("access_token")));

    expectSuccess(client->get(QStringLiteral("/api/v1/attendance/face/status"), {{QStringLiteral("lat"), QStringLiteral("1")}},
                    {{QStringLiteral("authorization"), QStringLiteral("Bearer fresh-SECRET")}}));

    const QByteArray expected =
        "\n→ [HTTP] GET " + url("/api/v1/attendance/face/status") + "\n"
        "   Headers: Content-Type: application/json, authorization: ********, X-Tenant-ID: acme\n"
        "\n← [HTTP] 200 /api/v1/attendance/face/status\n"
        "   Response: null\n";
    EXPECT_EQ(*log.text, expected);
}

TEST_F(ExchangeLog, ErrorsAreLoggedWithStatusTypeMessageAndBody) {
    server.answer("/api/v1/attendance/records/check-in", {422, R"({"message":"Fuera","access_token":"X-SECRET"})"});
    server.answer("/api/v1/attendance/records/check-out", {500, "", ""});

    auto e = expectFailure(client->get(QStringLiteral("/api/v1/attendance/records/check-in")));
    QByteArray expected = "\n✗ [HTTP ERROR] 422 " + url("/api/v1/attendance/records/check-in") + "\n"
                          "   Type: badResponse\n"
                          "   Message: " + utf8(e.message()) + "\n"
                          "   Response: {\"message\":\"Fuera\",\"access_token\":\"********\"}\n";
    EXPECT_TRUE(log.text->endsWith(expected)) << log.text->constData();

    e = expectFailure(client->get(QStringLiteral("/api/v1/attendance/records/check-out")));
    expected = "\n✗ [HTTP ERROR] 500 " + url("/api/v1/attendance/records/check-out") + "\n"
               "   Type: badResponse\n"
               "   Message: " + utf8(e.message()) + "\n";
    EXPECT_TRUE(log.text->endsWith(expected)) << log.text->constData();

    const auto offline = createHttpClient(testConfig(closedPortOrigin(), log), store);
    e = expectFailure(offline->get(QStringLiteral("/api/v1/attendance/sites/mine")));
    expected = "\n✗ [HTTP ERROR] null " + utf8(offline->options().baseUrl) + "/api/v1/attendance/sites/mine\n"
               "   Type: connectionError\n"
               "   Message: " + utf8(e.message()) + "\n";
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_TRUE(log.text->endsWith(expected)) << log.text->constData();
    EXPECT_FALSE(log.text->contains("SECRET"));
}

TEST(LoggingInterceptor, MasksSecretMembersAtAnyDepthAndNothingElse) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"password":"p","user":"u"})", R"({"password":"********","user":"u"})"},
        {R"({"a":{"b":{"refresh_token":null,"c":[{"access_token":{"x":1}}]}}})",
         R"({"a":{"b":{"refresh_token":"********","c":[{"access_token":"********"}]}}})"},
        {R"([{"password":1},"password",{"passwords":"kept"}])", R"([{"password":"********"},"password",{"passwords":"kept"}])"},
        {R"({"z":1,"token":"t","a":2})", R"({"z":1,"token":"t","a":2})"},
        {R"("a text body")", R"("a text body")"},
        {R"({"method":"qr_code","qr_token":"9f86d081884c7d65","check_in_point_id":"101"})",
         R"({"method":"qr_code","qr_token":"********","check_in_point_id":"101"})"},
        {R"({"selfie_base64":"/9j/4AAQ","photos_base64":["/9j/1","/9j/2"],"liveness_passed":true})",
         R"({"selfie_base64":"********","photos_base64":"********","liveness_passed":true})"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(LoggingInterceptor::maskedBody(Json::parse(in)), QByteArray(out));
    }
}
