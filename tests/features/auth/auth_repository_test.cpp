// The repository over a loopback server whose answers the tests choose:
// what "me" does to the token's rights, the biometric switch set at
// sign-in, the store's failures, and sign-out. Also the remote data source's
// readings of answers the reference service never gives.

#include "auth_fixtures.h"
#include "core/auth/biometric_service.h"
#include "support/fake_biometric_prompt.h"
#include "core/network/interceptors.h"
#include "features/auth/data/auth_local_datasource.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/data/session_model.h"
#include "support/loopback.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <future>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

const std::string kLogin = AuthRemoteDatasource::kLoginPath;
const std::string kMe = AuthRemoteDatasource::kMePath;

// Holds a request on the server until the test is over.
struct Gate {
    // The promise comes before the future taken from it, because members are initialised in this
    // order. The future is shared so that a server handler can hold its own copy.
    std::promise<void> promise;
    std::shared_future<void> opened = promise.get_future().share();
    bool isOpen = false;
    void open() {
        // Setting a promise twice throws, and open() runs again from the destructor after a test
        // has called it.
        if (!isOpen) promise.set_value();
        isOpen = true;
    }
    ~Gate() { open(); }
};

// These rights differ from those the "me" answer gives in SetUp, so a session's permissions show
// which source they came from: attendance.read from the token, user.manage from "me".
OJson tokenClaims() {
    return {{"user_id", 9},
            {"tenant_id", "acme"},
            {"username", "claim-user"},
            {"display_name", "Claim Name"},
            {"permissions", {"attendance.read"}},
            {"apps", {"attendance"}}};
}

std::string loginAnswer(const OJson& extra = OJson::object()) {
    OJson answer = {{"access_token", jwt(tokenClaims()).toStdString()},
                    {"token_type", "Bearer"},
                    {"expires_in", 600},
                    {"refresh_token", nullptr},
                    {"user_id", 9}};
    // Extra members replace those above or are added to them. A null value stays in the answer as
    // an explicit null, which is how the tests tell "null" from "absent".
    for (const auto& [key, value] : extra.items()) answer[key] = value;
    return answer.dump();
}

class RepositoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // By default both requests succeed. The sign-in answer carries no username, so the typed
        // one is used unless a test supplies another.
        server.answer(kLogin, {200, loginAnswer()});
        server.answer(kMe, {200, R"({"permissions":["user.manage","group.manage"],"apps":["attendance","work_orders"]})"});
        ServiceClientConfig config;
        config.baseUrl = QUrl(server.origin());
        config.connectTimeout = 2s;
        config.receiveTimeout = 5s;
        config.log = [](const QByteArray&) {};
        // Called after the defaults and before the client is built, so a derived fixture can
        // override any setting and still have it take effect.
        configure(config);
        client = createHttpClient(config, store);
        remote = std::make_shared<AuthRemoteDatasource>(client);
        local = std::make_shared<AuthLocalDatasource>(store);
        repository = std::make_shared<AuthRepositoryImpl>(remote, local, std::make_shared<BiometricService>(prompt));
    }
    virtual void configure(ServiceClientConfig&) {}

    Session signedIn(const QString& user = QStringLiteral("typed"), const QString& password = QStringLiteral("pw")) {
        // A value-returning helper cannot use ASSERT, so a failed sign-in is reported here and an
        // empty session returned; the test then continues.
        const auto result = run(repository->login(user, password));
        if (result.isFailure()) {
            ADD_FAILURE() << "sign-in failed: " << result.failure().message().toStdString();
            return {};
        }
        return result.value();
    }

    LoopbackServer server;
    Gate gate;  // declared after the server: opened before the server stops
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    std::shared_ptr<FakeBiometricPrompt> prompt = std::make_shared<FakeBiometricPrompt>();
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AuthRemoteDatasource> remote;
    std::shared_ptr<AuthLocalDatasource> local;
    std::shared_ptr<AuthRepositoryImpl> repository;
};

}  // namespace

TEST_F(RepositoryFixture, SignInSendsTheCredentialsAsTypedAndAsksMeWithTheNewToken) {
    // The blanks around both texts must arrive untrimmed, as the body comparison below shows.
    signedIn(QStringLiteral(" Ana "), QStringLiteral(" secret "));
    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(OJson::parse(requests[0].body), (OJson{{"username", " Ana "}, {"password", " secret "}}));
    EXPECT_EQ(requests[1].path, kMe);
    // The second request already carries the token from the first answer, although the sign-in has
    // not returned yet.
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + jwt(tokenClaims()).toStdString());
}

TEST_F(RepositoryFixture, TheTypedUserNameStandsInForAMissingOne) {
    struct Case {
        const char* name;
        OJson extra;
        QString expected;
    };
    // The token has its own username claim, "claim-user", which does not win here: an absent, null
    // or empty username in the answer falls back to what was typed.
    const std::vector<Case> cases = {
        {"absent", OJson::object(), "typed"},
        {"null", {{"username", nullptr}}, "typed"},
        {"empty", {{"username", ""}}, "typed"},
        {"given", {{"username", "served"}}, "served"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(kLogin, {200, loginAnswer(c.extra)});
        EXPECT_EQ(signedIn().username, c.expected);
        // The store must hold the same name, or a restored session would differ from the one just
        // signed in.
        EXPECT_EQ(store->entries.value("username"), c.expected);
    }
}

TEST_F(RepositoryFixture, MeReplacesTheTokenRightsEvenWithEmptyLists) {
    Session s = signedIn();
    EXPECT_EQ(s.permissions, (QStringList{"user.manage", "group.manage"}));
    EXPECT_EQ(s.apps, (QStringList{"attendance", "work_orders"}));

    // This answer has no apps at all. That counts as an empty list and replaces the token's
    // "attendance" rather than leaving it in place.
    server.answer(kMe, {200, R"({"permissions":["user.manage"]})"});
    s = signedIn();
    EXPECT_EQ(s.permissions, QStringList{"user.manage"});
    EXPECT_TRUE(s.apps.isEmpty());
    // An empty apps list restricts nothing: access to work_orders is granted although it is not
    // listed.
    EXPECT_TRUE(s.canAccessApp(QStringLiteral("work_orders")));
    EXPECT_EQ(store->entries.value("apps"), QStringLiteral("[]"));
    EXPECT_EQ(run(local->getSession()), s);
}

TEST_F(RepositoryFixture, AFailedMeKeepsTheTokenRightsSilently) {
    // A server error, a 401, JSON of the wrong kind and a page that is not JSON are treated alike:
    // sign-in succeeds with the rights from the token. The 401 in particular neither fails the
    // sign-in nor empties the store.
    const std::vector<std::pair<const char*, Canned>> answers = {
        {"500", {500, R"({"message":"boom"})"}},
        {"401", {401, R"({"message":"Sesión expirada"})"}},
        {"not an object", {200, R"(["user.manage"])"}},
        {"not JSON", {200, "<html>", "text/html"}},
    };
    for (const auto& [name, canned] : answers) {
        SCOPED_TRACE(name);
        server.answer(kMe, canned);
        const Session s = signedIn();
        EXPECT_EQ(s.permissions, QStringList{"attendance.read"});
        EXPECT_EQ(s.apps, QStringList{"attendance"});
        EXPECT_EQ(s.tenantId, QStringLiteral("acme"));
        EXPECT_EQ(store->entries.value("permissions"), QStringLiteral(R"(["attendance.read"])"));
    }
}

class SlowMeFixture : public RepositoryFixture {
protected:
    // Shortens the 5 s receive timeout so that the test does not wait long for it.
    void configure(ServiceClientConfig& config) override { config.receiveTimeout = 300ms; }
};

TEST_F(SlowMeFixture, AMeThatTimesOutKeepsTheTokenRights) {
    auto opened = gate.opened;
    // The handler owns a copy of the future, so it does not depend on the test's locals. It holds
    // the answer far beyond the 300 ms limit, and its own 20 s limit keeps a forgotten gate from
    // blocking the server for good.
    server.handle(kMe, [opened](const httplib::Request&, httplib::Response& a) {
        opened.wait_for(std::chrono::seconds(20));
        a.set_content("{}", "application/json");
    });
    const Session s = signedIn();
    EXPECT_EQ(s.permissions, QStringList{"attendance.read"});
    EXPECT_EQ(s.apps, QStringList{"attendance"});
    // Opened only after the session was checked, so the sign-in cannot have waited for this
    // answer.
    gate.open();
}

TEST_F(RepositoryFixture, SignInFailuresMapToTheirFailures) {
    struct Case {
        const char* name;
        Canned answer;
        Failure expected;
    };
    // The 401 message is a fixed text, not the server's "x". Other client errors such as 400 and
    // 403 become a NetworkFailure, while 500 and 502 become a ServerFailure, even with an empty
    // body.
    const std::vector<Case> cases = {
        {"401", {401, R"({"message":"x"})"}, AuthFailure{QStringLiteral("Usuario o contraseña incorrectos")}},
        {"403", {403, "{}"}, NetworkFailure{}},
        {"400", {400, "{}"}, NetworkFailure{}},
        {"500", {500, "{}"}, ServerFailure{QStringLiteral("Error del servidor")}},
        {"502", {502, ""}, ServerFailure{QStringLiteral("Error del servidor")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(kLogin, c.answer);
        const auto result = run(repository->login(QStringLiteral("u"), QStringLiteral("p")));
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.failure(), c.expected);
        // A refused sign-in writes nothing, not even the biometric setting.
        EXPECT_TRUE(store->entries.isEmpty());
    }
}

TEST_F(RepositoryFixture, AnUnreadableSignInAnswerIsNoFailureButAnError) {
    // In turn: a list instead of an object, an object without access_token, and a user_id given as
    // text instead of a number. Each raises an exception rather than returning a failure, so
    // callers of login must be ready for both.
    for (const char* body : {R"([1,2])", R"({"user_id":1,"expires_in":1})", R"({"access_token":"t","user_id":"1","expires_in":1})"}) {
        SCOPED_TRACE(body);
        server.answer(kLogin, {200, body});
        EXPECT_THROW(run(repository->login(QStringLiteral("u"), QStringLiteral("p"))), SessionFormatError);
    }
}

TEST_F(RepositoryFixture, SignInSwitchesTheBiometricLockToWhatTheDeviceCanDo) {
    struct Case {
        bool supported, canCheck;
        FakeBiometricPrompt::Failure failure;
        const char* stored;
    };
    // The lock is switched on only if the device supports biometrics and can check them now. A
    // platform failure while asking counts as unavailable and does not fail the sign-in.
    const std::vector<Case> cases = {
        {true, true, FakeBiometricPrompt::Failure::none, "true"},
        {true, false, FakeBiometricPrompt::Failure::none, "false"},
        {false, true, FakeBiometricPrompt::Failure::none, "false"},
        {true, true, FakeBiometricPrompt::Failure::platform, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        prompt->supported = c.supported;
        prompt->canCheck = c.canCheck;
        prompt->supportFailure = c.failure;
        signedIn();
        // The cases share one store, so this also shows that a later sign-in turns an earlier
        // "true" back to "false".
        EXPECT_EQ(store->entries.value("biometric_enabled"), QString::fromLatin1(c.stored));
    }
}

TEST_F(RepositoryFixture, AStoreFailureFailsTheSignInAndLeavesNoHalfSession) {
    // One write of the nine fails while the others succeed, so without a clean-up an access token
    // would stay behind and be restored as a session.
    store->failingWrites = {"permissions"};
    store->entries.insert("tenant_slug", "acme");
    const auto result = run(repository->login(QStringLiteral("u"), QStringLiteral("p")));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().is<ServerFailure>());
    EXPECT_EQ(result.failure().message(), SecureStoreException().message());
    // The tenant stays; nothing of the session does.
    EXPECT_EQ(store->entries.keys(), QStringList{"tenant_slug"});
    EXPECT_EQ(run(local->getSession()), std::nullopt);
}

TEST_F(RepositoryFixture, SignOutDeletesEveryEntry) {
    signedIn();
    // These three are outside the session and would survive clearSession(); signing out removes
    // them as well.
    store->entries.insert("tenant_slug", "acme");
    store->entries.insert("tenant_logo_url", "https://x/logo.png");
    store->entries.insert("app_version", "1.0.0+1");
    EXPECT_FALSE(run(repository->logout()).isFailure());
    EXPECT_TRUE(store->entries.isEmpty());
    const auto session = run(repository->getSession());
    // An empty store is a success holding no session, not a failure; value() is read only after
    // this check.
    ASSERT_FALSE(session.isFailure());
    EXPECT_EQ(session.value(), std::nullopt);
}

TEST_F(RepositoryFixture, StoreFailuresOfSignOutAndRestoreAreCacheFailures) {
    // Both switches make the store throw; the repository turns the exceptions into returned
    // failures that carry the same message.
    store->failRemoveAll = true;
    store->failAllReads = true;
    const CacheFailure expected{SecureStoreException().message()};
    EXPECT_EQ(run(repository->logout()), Result<void>(expected));
    EXPECT_EQ(run(repository->getSession()).failure(), Failure(expected));
}

TEST_F(RepositoryFixture, TheLockIsOnOnlyWhenSwitchedOnAndStillAvailable) {
    struct Case {
        const char* stored;  // nullptr: absent
        bool available;
        bool locked;
        bool promptAsked;
    };
    // The stored switch is looked at first, so the device is not asked when it is off or absent.
    // When it is on but biometrics have become unavailable, the session is not locked, as the user
    // could not unlock it.
    const std::vector<Case> cases = {
        {nullptr, true, false, false},
        {"false", true, false, false},
        {"true", true, true, true},
        {"true", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        store->entries.remove("biometric_enabled");
        if (c.stored) store->entries.insert("biometric_enabled", c.stored);
        prompt->supported = c.available;
        // Reset for each case, because the counter would otherwise still hold the checks of the
        // case before.
        prompt->supportChecks = 0;
        EXPECT_EQ(run(repository->isBiometricLockEnabled()), c.locked);
        EXPECT_EQ(prompt->supportChecks > 0, c.promptAsked);
    }
}

TEST(BiometricService, AsksThePromptWithTheFixedReasonAndOptions) {
    auto prompt = std::make_shared<FakeBiometricPrompt>();
    BiometricService service(prompt);
    // The two answers are used in order, one per authenticate() call, and pass through unchanged.
    prompt->verifications = {true, false};
    EXPECT_TRUE(run(service.authenticate()));
    EXPECT_FALSE(run(service.authenticate()));
    EXPECT_EQ(prompt->lastReason, QStringLiteral("Verifica tu identidad para continuar"));
    ASSERT_TRUE(prompt->lastOptions);
    EXPECT_TRUE(prompt->lastOptions->useErrorDialogs);
    EXPECT_TRUE(prompt->lastOptions->stickyAuth);
    EXPECT_TRUE(prompt->lastOptions->sensitiveTransaction);
    EXPECT_TRUE(prompt->lastOptions->biometricOnly);

    // A platform failure reads as "not verified", so the caller gets false. Any other exception
    // passes through, from both authenticate() and isAvailable(), and is not mistaken for a
    // refusal.
    prompt->verifyFailure = FakeBiometricPrompt::Failure::platform;
    EXPECT_FALSE(run(service.authenticate()));
    prompt->verifyFailure = FakeBiometricPrompt::Failure::other;
    EXPECT_THROW(run(service.authenticate()), std::logic_error);
    prompt->supportFailure = FakeBiometricPrompt::Failure::other;
    EXPECT_THROW(run(service.isAvailable()), std::logic_error);
}

TEST(BiometricService, ThisPlatformHasNoBiometrics) {
    // Uses the real prompt of the platform the tests run on instead of the fake. Both questions
    // must be answered with false and without an exception, so the repository can ask them on a
    // device with no biometrics.
    BiometricService service(createPlatformBiometricPrompt());
    EXPECT_FALSE(run(service.isAvailable()));
    EXPECT_FALSE(run(service.authenticate()));
}
