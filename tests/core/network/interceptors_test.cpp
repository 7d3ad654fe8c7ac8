// The chain of the service client: signing, sign-out on 401, the error toast,
// and the clients that go without them.

#include "core/network/interceptors.h"
#include "fakes.h"
#include "support/loopback.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

template <class T>
bool is(const std::shared_ptr<Interceptor>& link) {
    return dynamic_cast<T*>(link.get()) != nullptr;
}

// A store that suspends on every read, records the reads, and hands out a
// new token on each read of "access_token".
class SequencedStore : public SecureStore {
public:
    std::vector<QString> reads;
    int active = 0;
    int mostActive = 0;
    int tokensIssued = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        reads.push_back(key);
        mostActive = std::max(mostActive, ++active);
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(20ms);
        co_await pause;
        --active;
        if (key == QLatin1String("access_token")) co_return QStringLiteral("t%1").arg(++tokensIssued);
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> removeAll() override { co_return; }
};

class FailingStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw SecureStoreException();
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> removeAll() override { co_return; }
};

const QString kLogin = QStringLiteral("/api/v1/platform-administration/auth/login");
const QString kCheckIn = QStringLiteral("/api/v1/attendance/records/check-in");

}  // namespace

// The root's client: both error interceptors attached, as at start-up.
class ServiceClient : public ::testing::Test {
protected:
    void SetUp() override {
        client = createHttpClient(testConfig(server.origin(), log), store);
        attachUnauthorizedInterceptor(*client, [this] { ++signOuts; });
        attachErrorToastInterceptor(*client, area, [this](const QString& text) { copied.push_back(text); });
    }

    LoopbackServer server;
    LogCapture log;
    std::shared_ptr<InMemorySecureStore> store =
        storeWith({{"access_token", "tok-1"}, {"tenant_id", "acme"}});
    std::shared_ptr<FakeMessageArea> area = std::make_shared<FakeMessageArea>();
    std::vector<QString> copied;
    int signOuts = 0;
    std::shared_ptr<HttpClient> client;
};

TEST_F(ServiceClient, TheChainIsAuthUnauthorizedToastThenTheLogger) {
    const auto fresh = createHttpClient(testConfig(server.origin(), log), store)->interceptors();
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_TRUE(is<detail::AuthInterceptor>(fresh[0]));
    EXPECT_TRUE(is<LoggingInterceptor>(fresh[1]));

    const auto chain = client->interceptors();
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_TRUE(is<detail::AuthInterceptor>(chain[0]));
    EXPECT_TRUE(is<detail::UnauthorizedInterceptor>(chain[1]));
    EXPECT_TRUE(is<detail::ErrorToastInterceptor>(chain[2]));
    EXPECT_TRUE(is<LoggingInterceptor>(chain[3]));
}

TEST(AuthInterceptor, SignsWithTheStoredTokenAndTenant) {
    LoopbackServer server;
    LogCapture log;
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<QString> tenant;
        HttpHeaders callerHeaders;
        std::optional<std::string> authorization;
        std::optional<std::string> tenantHeader;
    };
    const QString callerAuth = QStringLiteral("Authorization");
    const std::vector<Case> cases{
        {"token and tenant", "abc", "acme", {}, "Bearer abc", "acme"},
        {"no token, empty tenant", std::nullopt, "", {}, std::nullopt, std::nullopt},
        {"token, no tenant", "abc", std::nullopt, {}, "Bearer abc", std::nullopt},
        // A caller that names credentials means them (a session's own
        // client, the rights look-up of a sign-in in progress).
        {"the caller's token is kept over the stored one", "abc", "acme", {{callerAuth, "Bearer fresh"}},
         "Bearer fresh", "acme"},
        {"no token keeps the caller's", std::nullopt, std::nullopt, {{callerAuth, "Bearer fresh"}}, "Bearer fresh",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = storeWith({});
        if (c.token) run(store->write(QStringLiteral("access_token"), *c.token));
        if (c.tenant) run(store->write(QStringLiteral("tenant_id"), *c.tenant));
        const auto client = createHttpClient(testConfig(server.origin(), log), store);

        expectSuccess(client->get(QStringLiteral("/api/v1/platform-administration/me/permissions"), {}, c.callerHeaders));

        const auto seen = server.last();
        EXPECT_EQ(seen.hasHeader("Authorization") ? std::optional(seen.header("Authorization")) : std::nullopt,
                  c.authorization);
        EXPECT_EQ(seen.hasHeader("X-Tenant-ID") ? std::optional(seen.header("X-Tenant-ID")) : std::nullopt,
                  c.tenantHeader);
        EXPECT_EQ(seen.header("Content-Type"), "application/json");
    }
}

TEST(AuthInterceptor, SignsConcurrentRequestsOneAtATimeInArrivalOrder) {
    LoopbackServer server;
    LogCapture log;
    const auto store = std::make_shared<SequencedStore>();
    const auto client = createHttpClient(testConfig(server.origin(), log), store);

    std::vector<QCoro::Task<HttpResponse>> tasks;
    for (int i = 1; i <= 3; ++i)
        tasks.push_back(client->get(QStringLiteral("/api/v1/attendance/sites/mine"), {},
                                    {{QStringLiteral("X-Seq"), QString::number(i)}}));
    for (auto& task : tasks) expectSuccess(std::move(task));

    EXPECT_EQ(store->mostActive, 1);
    const std::vector<QString> pair{QStringLiteral("access_token"), QStringLiteral("tenant_id")};
    std::vector<QString> expectedReads;
    for (int i = 0; i < 3; ++i) expectedReads.insert(expectedReads.end(), pair.begin(), pair.end());
    EXPECT_EQ(store->reads, expectedReads);
    for (const auto& seen : server.received())
        EXPECT_EQ(seen.header("Authorization"), "Bearer t" + seen.header("X-Seq"));
}

// A session's client signs with its own session's token and tenant even
// after the store holds the next user's, on the service client's transport
// and through its links; the quiet one has neither sign-out nor message.
TEST_F(ServiceClient, SessionClientsSignAsTheirSessionWhateverTheStoreHolds) {
    server.answer("/api/v1/expired", {401, R"({"message":"Sesión expirada"})"});
    server.answer("/api/v1/broken", {500, R"({"message":"Fallo"})"});
    const auto session = createSessionClient(*client, QStringLiteral("ana-token"), QStringLiteral("1"));
    const auto quiet = createQuietSessionClient(*client, QStringLiteral("ana-token"), QStringLiteral("1"));
    run(store->write(QStringLiteral("access_token"), QStringLiteral("luis-token")));
    run(store->write(QStringLiteral("tenant_id"), QStringLiteral("2")));

    for (const auto& c : {session, quiet}) {
        expectSuccess(c->get(QStringLiteral("/api/v1/attendance/sites/mine")));
        EXPECT_EQ(server.last().header("Authorization"), "Bearer ana-token");
        EXPECT_EQ(server.last().header("X-Tenant-ID"), "1");
    }
    expectSuccess(client->get(QStringLiteral("/api/v1/attendance/sites/mine")));
    EXPECT_EQ(server.last().header("Authorization"), "Bearer luis-token") << "the root client reads the store";

    const QString sent = bearerTokenOf(expectFailure(session->get(QStringLiteral("/api/v1/expired"))).request());
    EXPECT_EQ(sent, QStringLiteral("ana-token"));
    EXPECT_EQ(signOuts, 1);
    expectFailure(session->get(QStringLiteral("/api/v1/broken")));
    EXPECT_EQ(area->shown.size(), 1u);

    expectFailure(quiet->get(QStringLiteral("/api/v1/expired")));
    expectFailure(quiet->get(QStringLiteral("/api/v1/broken")));
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(area->shown.size(), 1u);
    EXPECT_NE(log.text->indexOf("/api/v1/broken"), -1) << "the quiet client still logs";

    // Closing the root ends the sessions' requests too; closing a session's
    // client leaves the root working.
    session->close();
    EXPECT_EQ(expectFailure(session->get(QStringLiteral("/api/v1/attendance/sites/mine"))).kind(),
              HttpErrorKind::cancel);
    expectSuccess(client->get(QStringLiteral("/api/v1/attendance/sites/mine")));
    client->close();
    EXPECT_EQ(expectFailure(quiet->get(QStringLiteral("/api/v1/attendance/sites/mine"))).kind(),
              HttpErrorKind::cancel);
}

TEST_F(ServiceClient, AStoreThatCannotBeReadFailsTheRequestAsUnknown) {
    const auto broken = createHttpClient(testConfig(server.origin(), log), std::make_shared<FailingStore>());
    attachErrorToastInterceptor(*broken, area, {});

    const auto e = expectFailure(broken->get(QStringLiteral("/api/v1/attendance/sites/mine")));

    EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
    EXPECT_EQ(e.message(), SecureStoreException().message());
    EXPECT_TRUE(server.received().empty());
    ASSERT_EQ(area->shown.size(), 1u);
    EXPECT_EQ(area->shown[0].text, "/api/v1/attendance/sites/mine → unknown");
}

TEST_F(ServiceClient, A401SignsOutAndShowsNoToastButStillReachesTheCaller) {
    server.answer(kLogin.toStdString(), {401, R"({"message":"Credenciales inválidas"})"});
    server.answer("/api/v1/forbidden", {403, R"({"message":"Sin permiso"})"});

    const auto e = expectFailure(client->post(kLogin, Json{{"username", "ana"}, {"password", "x"}}));
    EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_EQ(signOuts, 1);
    EXPECT_TRUE(area->shown.empty());
    EXPECT_EQ(area->removals, 0);

    expectFailure(client->get(QStringLiteral("/api/v1/forbidden")));
    EXPECT_EQ(signOuts, 1);  // only 401 signs out
    ASSERT_EQ(area->shown.size(), 1u);
    EXPECT_EQ(area->shown[0].text, "/api/v1/forbidden → 403 · Sin permiso");

    expectFailure(client->post(kLogin, Json::object()));
    EXPECT_EQ(signOuts, 2);  // once per 401
}

TEST_F(ServiceClient, TheToastNamesThePathTheStatusAndTheServiceMessage) {
    struct Case {
        int status;
        std::string body;
        std::string contentType;
        const char* label;
    };
    const std::vector<Case> cases{
        {422, R"({"code":"ERR_OUTSIDE_GEOFENCE","message":"Fuera de cobertura"})", "application/json",
         "422 · Fuera de cobertura"},
        {400, R"({"error":"bad_request"})", "application/json", "400 · bad_request"},
        {500, R"({"message":null,"error":"boom"})", "application/json", "500 · boom"},
        {409, R"({"message":42})", "application/json", "409 · 42"},
        {500, R"({"message":{"es":"Falla"}})", "application/json", R"(500 · {"es":"Falla"})"},
        {500, R"({"message":null})", "application/json", "500"},
        {500, R"([{"message":"in a list"}])", "application/json", "500"},
        {503, "Service Unavailable", "text/plain", "503"},
        {404, "", "", "404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.answer(kCheckIn.toStdString(), {c.status, c.body, c.contentType});
        const auto e = expectFailure(client->post(kCheckIn, Json{{"site_id", 7}}));
        EXPECT_EQ(e.statusCode(), c.status);
        ASSERT_EQ(area->shown.size(), 1u);
        const Toast& toast = area->shown[0];
        EXPECT_EQ(toast.text, kCheckIn + QStringLiteral(" → ") + QString::fromUtf8(c.label));
        EXPECT_EQ(toast.fontSize, 12);
        ASSERT_TRUE(toast.action);
        EXPECT_EQ(toast.action->label, "Copiar");
        EXPECT_TRUE(toast.persistent);
        EXPECT_EQ(toast.displayTime, 60s);
    }
    EXPECT_EQ(signOuts, 0);
}

TEST_F(ServiceClient, TwoFailuresLeaveOnlyTheNewestToast) {
    server.answer("/api/v1/a", {500, R"({"message":"primero"})"});
    server.answer("/api/v1/b", {502, R"({"message":"segundo"})"});
    expectFailure(client->get(QStringLiteral("/api/v1/a")));
    expectFailure(client->get(QStringLiteral("/api/v1/b")));
    ASSERT_EQ(area->shown.size(), 1u);
    EXPECT_EQ(area->shown[0].text, "/api/v1/b → 502 · segundo");
}

TEST_F(ServiceClient, CopiarCopiesTheTextAndConfirmsForTwoSeconds) {
    server.answer(kCheckIn.toStdString(), {500, R"({"message":"Error interno"})"});
    expectFailure(client->post(kCheckIn, Json::object()));
    ASSERT_EQ(area->shown.size(), 1u);

    area->shown[0].action->onPressed();

    const QString text = kCheckIn + QStringLiteral(" → 500 · Error interno");
    EXPECT_EQ(copied, std::vector<QString>{text});
    ASSERT_EQ(area->shown.size(), 1u);
    EXPECT_EQ(area->shown[0].text, "Error copiado al portapapeles");
    EXPECT_EQ(area->shown[0].displayTime, 2s);
    EXPECT_FALSE(area->shown[0].persistent);
    EXPECT_FALSE(area->shown[0].action);
}

TEST_F(ServiceClient, NothingIsShownWhenNoMessageAreaIsOnScreen) {
    server.answer("/api/v1/x", {500, R"({"message":"x"})"});
    area->onScreen = false;
    expectFailure(client->get(QStringLiteral("/api/v1/x")));
    EXPECT_TRUE(area->shown.empty());
    EXPECT_EQ(area->removals, 0);

    // A toast whose area went away: Copiar still copies, and nothing breaks.
    area->onScreen = true;
    expectFailure(client->get(QStringLiteral("/api/v1/x")));
    ASSERT_EQ(area->shown.size(), 1u);
    auto copy = area->shown[0].action->onPressed;
    area.reset();
    copy();
    EXPECT_EQ(copied.size(), 1u);
    expectFailure(client->get(QStringLiteral("/api/v1/x")));  // no area at all
}

TEST_F(ServiceClient, AnOfflineRequestShowsAToastEndingInConnectionError) {
    auto config = testConfig(closedPortOrigin(), log);
    const auto offline = createHttpClient(config, store);
    attachUnauthorizedInterceptor(*offline, [this] { ++signOuts; });
    attachErrorToastInterceptor(*offline, area, {});

    const auto e = expectFailure(offline->post(kCheckIn, Json{{"site_id", 7}}));

    EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
    ASSERT_EQ(area->shown.size(), 1u);
    EXPECT_EQ(area->shown[0].text, kCheckIn + QStringLiteral(" → connectionError"));
    EXPECT_EQ(signOuts, 0);
}

TEST_F(ServiceClient, ACheckInPageClientNeitherSignsOutNorShowsToasts) {
    server.answer("/api/v1/attendance/sites/7/geofences/status", {401, R"({"message":"expired"})"});
    server.answer("/api/v1/attendance/sites/8/geofences/status", {500, R"({"message":"x"})"});
    const auto page = createHttpClient(testConfig(server.origin(), log), store);

    for (const char* path : {"/api/v1/attendance/sites/7/geofences/status", "/api/v1/attendance/sites/8/geofences/status"}) {
        expectFailure(page->get(QString::fromLatin1(path), {{QStringLiteral("lat"), QStringLiteral("-12.04")}}));
        EXPECT_EQ(server.last().header("Authorization"), "Bearer tok-1");  // still signed
    }
    EXPECT_EQ(signOuts, 0);
    EXPECT_TRUE(area->shown.empty());
    EXPECT_EQ(log.text->count("✗ [HTTP ERROR]"), 2);  // still logged
}

TEST_F(ServiceClient, ThePlainClientSendsOnlyWhatItIsGiven) {
    server.answer("/api/v1/brand", {404, R"({"message":"no tenant"})"});
    const auto plain = createPlainHttpClient();
    log.text->clear();

    const auto e = expectFailure(
        plain->get(server.origin() + QStringLiteral("/api/v1/brand"), {{QStringLiteral("subdomain"), "acme"}}));

    EXPECT_EQ(e.statusCode(), 404);
    const auto seen = server.last();
    EXPECT_FALSE(seen.hasHeader("Authorization"));
    EXPECT_FALSE(seen.hasHeader("X-Tenant-ID"));
    EXPECT_FALSE(seen.hasHeader("Content-Type"));
    EXPECT_TRUE(plain->interceptors().empty());
    EXPECT_TRUE(log.text->isEmpty());
    EXPECT_TRUE(area->shown.empty());
}
