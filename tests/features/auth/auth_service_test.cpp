// Sign-in and the "me" lookup against the reference service, and the whole
// authentication stack over it: the data source's error readings and the
// state machine's answer to the service's 401.

#include "auth_fixtures.h"
#include "core/auth/biometric_service.h"
#include "core/error/app_exception.h"
#include "core/network/interceptors.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/auth/data/auth_local_datasource.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/domain/auth_use_cases.h"
#include "features/auth/presentation/auth_bloc.h"
#include "support/in_process_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// A test gets a new fixture object, so its store starts empty and its client and remote source are
// its own. The service is the one thing shared: it lives as long as the suite, and any fault a
// test sets on it stays until something resets it.
class AgainstService : public ::testing::Test {
protected:
    // Runs once for each suite. The derived fixture inherits the pair, so its suite builds a
    // service of its own; the static pointer can be reused because the teardown of the suite
    // before has deleted the old service and set it to null.
    static void SetUpTestSuite() { service = new InProcessService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        // Faults outlive a test. NoConnectionAtSignIn ends with the service still offline, and a
        // failed ASSERT can leave a loop before its own reset, so the clean state is made here and
        // not at the end of a test.
        service->resetFaults();
        client = createHttpClient(config(), store);
        remote = std::make_shared<AuthRemoteDatasource>(client);
    }

    // Reads the address and CA file from the running service, so it can be called only between the
    // suite's set-up and teardown.
    static ServiceClientConfig config() {
        ServiceClientConfig c;
        c.baseUrl = QUrl(service->url());
        c.caFile = service->caFile();
        c.connectTimeout = 5s;
        c.receiveTimeout = 10s;
        c.log = [](const QByteArray&) {};
        return c;
    }

    // The message of the AppException the call raises.
    template <class E, class T>
    QString raised(QCoro::Task<T>&& task) {
        // The caller names E and T follows from the task. E is caught first, so only an exception
        // of another type reaches the second handler. That one, and a task that raises nothing,
        // are recorded as failures and give an empty text, so the test goes on to its next check.
        try {
            run(std::move(task));
        } catch (const E& e) {
            return e.message();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "another error: " << e.what();
            return {};
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    static inline InProcessService* service = nullptr;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AuthRemoteDatasource> remote;
};

const QString kPassword = QString::fromLatin1(InProcessService::kPassword);

}  // namespace

TEST_F(AgainstService, SignInBuildsTheSessionFromAnswerAndClaims) {
    const Session s = run(remote->login(QStringLiteral("sofia"), kPassword));
    EXPECT_GT(s.userId, 0);
    EXPECT_EQ(s.displayName, QStringLiteral("Sofía Ramírez"));
    EXPECT_EQ(s.username, QStringLiteral("sofia"));
    EXPECT_EQ(s.tenantId, QStringLiteral("1"));
    EXPECT_FALSE(s.refreshToken);
    EXPECT_EQ(s.expiresIn, 43200);
    EXPECT_TRUE(s.isSupervisor());
    EXPECT_TRUE(s.can(QStringLiteral("attendance.check_in_point.qr_host")));
    EXPECT_EQ(s.apps, (QStringList{"attendance", "work_orders"}));

    // The session got its rights at sign-in; this asks for them again with the token just
    // received. Both ways must agree, down to the order of the lists.
    const MeAnswer me = run(remote->fetchMe(s.accessToken));
    EXPECT_EQ(me.permissions, s.permissions);
    EXPECT_EQ(me.apps, s.apps);

    // An account without rights is a normal answer, equal to a default-built MeAnswer, and raises
    // nothing.
    const Session ana = run(remote->login(QStringLiteral("ana"), kPassword));
    EXPECT_EQ(run(remote->fetchMe(ana.accessToken)), MeAnswer{});
}

TEST_F(AgainstService, RejectedCredentialsAndTokens) {
    EXPECT_EQ(raised<AuthException>(remote->login(QStringLiteral("sofia"), QStringLiteral("wrong"))),
              QStringLiteral("Usuario o contraseña incorrectos"));
    // The password goes out as typed: a trailing space is a wrong password.
    EXPECT_EQ(raised<AuthException>(remote->login(QStringLiteral("sofia"), kPassword + QLatin1Char(' '))),
              QStringLiteral("Usuario o contraseña incorrectos"));
    // The exception type is the same as for a refused sign-in, but the text depends on the call:
    // wrong credentials for login, an expired session for fetchMe.
    EXPECT_EQ(raised<AuthException>(remote->fetchMe(QStringLiteral("forged.token.value"))),
              QStringLiteral("Sesión expirada"));
}

TEST_F(AgainstService, ServiceFailuresAndMissingConnection) {
    // The token is fetched before any fault is set, as the sign-in itself would fail under one.
    // Being valid, it also rules out the expired-session answer, so what fetchMe raises below
    // comes from the fault alone.
    const QString token = run(remote->login(QStringLiteral("luis"), kPassword)).accessToken;
    struct Case {
        const char* name;
        nlohmann::json faults;
        bool server;  // ServerException, else NetworkException
    };
    // Only the 5xx answers count as server errors. A 403 or 404 did come from the service, yet
    // both are reported as a NetworkException, with the same text as when the service is offline.
    const std::vector<Case> cases = {
        {"500", {{"fail_status", 500}}, true},
        {"503", {{"fail_status", 503}}, true},
        {"403 counts as no connection", {{"fail_status", 403}}, false},
        {"404 counts as no connection", {{"fail_status", 404}}, false},
        {"offline", {{"offline", true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->setFaults(c.faults);
        if (c.server) {
            EXPECT_EQ(raised<ServerException>(remote->login(QStringLiteral("luis"), kPassword)),
                      QStringLiteral("Error del servidor"));
            EXPECT_EQ(raised<ServerException>(remote->fetchMe(token)), QStringLiteral("Error del servidor"));
        } else {
            EXPECT_EQ(raised<NetworkException>(remote->login(QStringLiteral("luis"), kPassword)),
                      QStringLiteral("Sin conexión a internet"));
            EXPECT_EQ(raised<NetworkException>(remote->fetchMe(token)), QStringLiteral("Sin conexión a internet"));
        }
        service->resetFaults();
    }
}

// The stack the program builds at start-up, over the real service.
class AuthStackAgainstService : public AgainstService {
protected:
    // The base set-up has to run first, since it makes the client and remote source used here. The
    // listener is connected before any event is added, so `seen` holds each later change in order
    // but not the state the bloc starts in.
    void SetUp() override {
        AgainstService::SetUp();
        auto local = std::make_shared<AuthLocalDatasource>(store);
        auto biometric = std::make_shared<BiometricService>(std::make_shared<UnsupportedBiometricPrompt>());
        auto repository = std::make_shared<AuthRepositoryImpl>(remote, local, biometric);
        bloc = Bloc<AuthEvent, AuthState>::create<AuthBloc>(std::make_shared<AuthUseCases>(repository));
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(),
                         [this] { seen.push_back(bloc->state()); });
        // The bloc reaches the client through its use cases, repository and remote source, and the
        // client keeps this callback. A strong pointer would close that ring and nothing in it
        // would be freed. Once the bloc is gone, lock() gives null and a late 401 does nothing.
        std::weak_ptr<AuthBloc> weak = bloc;
        attachUnauthorizedInterceptor(*client, [weak] {
            if (auto b = weak.lock()) b->add(AuthLogoutRequested{});
        });
    }

    // Handlers run asynchronously, so the tests wait for this before they read `seen`, the state
    // or the store.
    bool settled() const { return bloc->runningHandlers() == 0; }

    std::shared_ptr<AuthBloc> bloc;
    std::vector<AuthState> seen;
};

TEST_F(AuthStackAgainstService, SignInStoresTheSessionWithTheServiceRights) {
    // An entry that is no part of the session, written first to show that a successful sign-in
    // leaves it in place.
    run(store->write(QStringLiteral("tenant_slug"), QStringLiteral("brisano")));
    bloc->add(AuthLoginRequested{QStringLiteral("sofia"), kPassword});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], AuthState(AuthLoading{}));
    // Points into `seen`, so it holds only as long as no further state is pushed.
    const auto* signedIn = std::get_if<AuthAuthenticated>(&seen[1]);
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->session.username, QStringLiteral("sofia"));
    EXPECT_EQ(store->entries().value("access_token"), signedIn->session.accessToken);
    EXPECT_EQ(store->entries().value("tenant_id"), QStringLiteral("1"));
    // This machine cannot verify biometrics, so the lock is off.
    EXPECT_EQ(store->entries().value("biometric_enabled"), QStringLiteral("false"));
    EXPECT_EQ(store->entries().value("tenant_slug"), QStringLiteral("brisano"));
}

TEST_F(AuthStackAgainstService, AWrongPasswordShowsTheErrorAndSignsOutEverything) {
    run(store->write(QStringLiteral("tenant_slug"), QStringLiteral("brisano")));
    // With a slug and a version stored too, the empty store at the end proves that everything went
    // and not just the session's own entries.
    run(store->write(QStringLiteral("app_version"), QStringLiteral("1.0.0+1")));
    // Three states are the least to expect: loading, the error and the signed-out state. The wait
    // counts them as well as the handlers, so it cannot end before the sign-out has shown its
    // result.
    bloc->add(AuthLoginRequested{QStringLiteral("sofia"), QStringLiteral("wrong")});
    // The 401 starts a sign-out beside the sign-in; both end, in either order.
    ASSERT_TRUE(waitUntil([&] { return settled() && seen.size() >= 3; }));

    EXPECT_EQ(seen.front(), AuthState(AuthLoading{}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), AuthState(AuthError{QStringLiteral("Usuario o contraseña incorrectos")})),
              seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), AuthState(AuthUnauthenticated{})), seen.end());
    EXPECT_TRUE(store->entries().isEmpty());
}

TEST_F(AuthStackAgainstService, NoConnectionAtSignIn) {
    // No answer means no 401, so the interceptor asks for no sign-out and the error is still the
    // current state at the end.
    service->setFaults({{"offline", true}});
    bloc->add(AuthLoginRequested{QStringLiteral("sofia"), kPassword});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(bloc->state(), AuthState(AuthError{QStringLiteral("Sin conexión a internet")}));
}

TEST_F(AuthStackAgainstService, RestartRestoresTheStoredSession) {
    bloc->add(AuthLoginRequested{QStringLiteral("luis"), kPassword});
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // Points into the first bloc's current state. It stays good below because only `next` is sent
    // events from here on.
    const auto* signedIn = std::get_if<AuthAuthenticated>(&bloc->state());
    ASSERT_TRUE(signedIn);

    // The next process: a new machine over the same store.
    auto local = std::make_shared<AuthLocalDatasource>(store);
    auto biometric = std::make_shared<BiometricService>(std::make_shared<UnsupportedBiometricPrompt>());
    auto next = Bloc<AuthEvent, AuthState>::create<AuthBloc>(
        std::make_shared<AuthUseCases>(std::make_shared<AuthRepositoryImpl>(remote, local, biometric)));
    // The two machines share just the store and the remote source, so the session can reach `next`
    // only through what the first one saved. The comparison covers the whole session, rights
    // included.
    next->add(AuthSessionChecked{});
    ASSERT_TRUE(waitUntil([&] { return next->runningHandlers() == 0; }));
    EXPECT_EQ(next->state(), AuthState(AuthAuthenticated{signedIn->session}));
}
