// Redirects: followed within the service's origin only. A redirect to
// another host would hand it the bearer token, the tenant header and, for
// 307/308, the body with a password in it.

#include "core/network/http_client.h"
#include "core/network/interceptors.h"
#include "fakes.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

const QString kLogin = QStringLiteral("/api/v1/platform-administration/auth/login");

void redirect(LoopbackServer& server, const std::string& path, int status, const std::string& to) {
    server.handle(path, [status, to](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", to);
        // On a kept-alive connection, Qt 6.4's re-sent 307 body races this
        // server's handling of the next request on it, and about one run
        // in ten ended in "Unknown error" before anything reached the new
        // path. Redirects themselves are what is tested here.
        res.set_header("Connection", "close");
        res.set_content(R"({"redirect":"body"})", "application/json");
    });
}

TEST(Redirects, ToAnotherOriginAreNotFollowedAndNothingReachesIt) {
    LoopbackServer service, elsewhere;
    LogCapture log;
    const auto client =
        createHttpClient(testConfig(service.origin(), log), storeWith({{QStringLiteral("access_token"), QStringLiteral("tok")},
                                                                       {QStringLiteral("tenant_id"), QStringLiteral("1")}}));
    const std::string away = elsewhere.origin().toStdString() + "/landing";
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        redirect(service, kLogin.toStdString(), status, away);
        const auto e = expectFailure(client->post(kLogin, Json{{"username", "ana"}, {"password", "secreto"}}));
        EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
        EXPECT_EQ(e.statusCode(), status);
        EXPECT_TRUE(e.message().contains(QLatin1String("another origin"))) << e.message().toStdString();
    }
    // The plain client of the brand lookup follows the same rule.
    redirect(service, "/api/v1/brand", 302, away);
    const auto e = expectFailure(createPlainHttpClient()->get(service.origin() + QStringLiteral("/api/v1/brand")));
    EXPECT_EQ(e.statusCode(), 302);
    EXPECT_TRUE(elsewhere.received().empty());
}

TEST(Redirects, WithinTheOriginAreFollowed) {
    LoopbackServer service;
    LogCapture log;
    const auto client = createHttpClient(testConfig(service.origin(), log),
                                         storeWith({{QStringLiteral("access_token"), QStringLiteral("tok")}}));
    redirect(service, "/api/v1/old", 307, service.origin().toStdString() + "/api/v1/new");
    service.answer("/api/v1/new", {200, R"({"moved":true})"});

    const auto response = expectSuccess(client->post(QStringLiteral("/api/v1/old"), Json{{"a", 1}}));
    EXPECT_EQ(response.body->at("moved"), true);
    const auto seen = service.last();
    EXPECT_EQ(seen.path, "/api/v1/new");
    EXPECT_EQ(seen.body, R"({"a":1})");
    EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
}

}  // namespace
