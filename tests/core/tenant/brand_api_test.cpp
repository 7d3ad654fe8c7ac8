// The brand lookup over a loopback server whose answers the tests choose.

#include "core/network/http_client.h"
#include "core/network/interceptors.h"
#include "core/tenant/brand_api.h"
#include "support/loopback.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// Runs one lookup to its end on a BrandApi made for that call, so no test inherits a client from
// another. The client gets neither a CA file nor a token. The default slug "acme" is also the name
// the tests expect back when an answer carries none, and the timeout can be shortened for a server
// that never answers.
Result<BrandInfo> lookUp(const QString& origin, const QString& slug = QStringLiteral("acme"),
                         std::chrono::milliseconds timeout = BrandApi::kReceiveTimeout) {
    BrandApi api(createPlainHttpClient(), origin, timeout);
    return run(api.fetchBrand(slug));
}

// The constant as a QString, because the expected ServerFailure carries its text in that type.
const QString kMalformed = QString::fromLatin1(BrandApi::kMalformed);

}  // namespace

TEST(BrandApi, AsksThePublicEndpointWithoutCredentials) {
    LoopbackServer server;
    // Two joins are tested at once: the slash that ends the origin must not be doubled before
    // "/api", and the space in the slug must travel as %20 rather than as a plus sign.
    lookUp(server.origin() + QStringLiteral("/"), QStringLiteral("brisano norte"));
    const Received r = server.last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/v1/brand");
    EXPECT_EQ(r.target, "/api/v1/brand?subdomain=brisano%20norte");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_FALSE(r.hasHeader("X-Tenant-ID"));
}

TEST(BrandApi, ReadsLogoAndNameFromTheAnswer) {
    struct Case {
        const char* name;
        Canned answer;
        BrandInfo expected;
    };
    // Each expected pair is logo, then name. The tenant's logo is taken first; when it is empty,
    // null or not acceptable, the organisation's is tried under the same rules, and after that the
    // logo stays empty. A missing or null name becomes the slug: the first case has its own name
    // and gives "Acme SA", the second has none and gives "acme".
    const std::vector<Case> cases = {
        {"organisation logo stands in",
         {200, R"({"data":{"tenant_logo_url":"","org_logo_url":"https://x/org.png","tenant_name":"Acme SA"}})"},
         {"https://x/org.png", "Acme SA"}},
        {"tenant logo wins",
         {200, R"({"data":{"tenant_logo_url":"https://x/t.png","org_logo_url":"https://x/org.png"}})"},
         {"https://x/t.png", "acme"}},
        {"nulls", {200, R"({"data":{"tenant_logo_url":null,"org_logo_url":null,"tenant_name":null}})"}, {"", "acme"}},
        {"empty data", {200, R"({"data":{}})"}, {"", "acme"}},
        {"no data", {200, R"({"subdomain":"acme"})"}, {"", "acme"}},
        {"data not an object", {200, R"({"data":"acme"})"}, {"", "acme"}},
        {"no body", {200, "", ""}, {"", "acme"}},
        // The window loads the logo by itself: only from where the service
        // itself could be. Anything else counts as no logo.
        {"file address", {200, R"({"data":{"tenant_logo_url":"file:///etc/passwd"}})"}, {"", "acme"}},
        {"clear text to another machine",
         {200, R"({"data":{"tenant_logo_url":"http://cdn.example/t.png","org_logo_url":"https://x/org.png"}})"},
         {"https://x/org.png", "acme"}},
        {"clear text on this machine", {200, R"({"data":{"tenant_logo_url":"http://127.0.0.1:8080/t.png"}})"},
         {"http://127.0.0.1:8080/t.png", "acme"}},
        {"other schemes and no host",
         {200, R"({"data":{"tenant_logo_url":"data:image/png;base64,AAAA","org_logo_url":"https:///org.png"}})"},
         {"", "acme"}},
    };
    LoopbackServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all the cases, so the answer has to be set before each lookup.
        server.answer("/api/v1/brand", c.answer);
        const auto result = lookUp(server.origin());
        // The assertion ends the test on a failure, because value() is read right after it.
        ASSERT_FALSE(result.isFailure()) << result.failure().message().toStdString();
        EXPECT_EQ(result.value(), c.expected);
    }
}

TEST(BrandApi, Failures) {
    struct Case {
        const char* name;
        Canned answer;
        Failure expected;
    };
    // A 404 alone means an unknown tenant. Other error statuses become a ServerFailure holding the
    // status number, not the server's message: the 500 that says "boom" is expected as "500". With
    // a 200, a field of the wrong type is malformed even beside a usable logo, while the table
    // above accepts a "data" that is no object and treats it as absent.
    const std::vector<Case> cases = {
        {"not registered", {404, R"({"message":"no"})"}, TenantNotFoundFailure{}},
        {"server error", {500, R"({"message":"boom"})"}, ServerFailure{QStringLiteral("500")}},
        {"refused", {403, ""}, ServerFailure{QStringLiteral("403")}},
        {"body is a list", {200, "[]"}, ServerFailure{kMalformed}},
        {"body is text", {200, "hola", "text/plain"}, ServerFailure{kMalformed}},
        {"numeric logo", {200, R"({"data":{"tenant_logo_url":5}})"}, ServerFailure{kMalformed}},
        {"object as organisation logo", {200, R"({"data":{"org_logo_url":{}}})"}, ServerFailure{kMalformed}},
        {"numeric name", {200, R"({"data":{"tenant_logo_url":"https://x/t.png","tenant_name":7}})"},
         ServerFailure{kMalformed}},
    };
    LoopbackServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/api/v1/brand", c.answer);
        const auto result = lookUp(server.origin());
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.failure(), c.expected);
    }
}

TEST(BrandApi, NoAnswerMeansNoConnection) {
    SilentServer silent;
    // The short timeout replaces the default so that the test does not sit through the full wait.
    // Its expiry has to come out as a network failure, not as a server failure.
    auto result = lookUp(silent.origin(), QStringLiteral("acme"), 300ms);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure(), Failure(NetworkFailure{}));

    // The second way to get no answer: nothing accepts the connection. Callers see the same
    // failure as for a timeout.
    result = lookUp(closedPortOrigin());
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure(), Failure(NetworkFailure{}));
}

TEST(BrandApi, AnUnusableAddressIsAServerFailureWithTheClientsText) {
    const auto result = lookUp(QStringLiteral("ftp://127.0.0.1:1"));
    ASSERT_TRUE(result.isFailure());
    // Only the kind and the address are compared, since the rest of the text is the client's own.
    // The address must be the full one, with the endpoint path already joined to the origin.
    EXPECT_TRUE(result.failure().is<ServerFailure>());
    EXPECT_TRUE(result.failure().message().contains(QStringLiteral("ftp://127.0.0.1:1/api/v1/brand")));
}
