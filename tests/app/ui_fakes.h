/*
 * Fakes for signing in and for looking up a tenant's brand, with a fixture that wires them to the
 * real tenant service and authentication bloc. A test sets the public answer fields, acts through
 * the bloc, the tenant service or a view model built on them, then reads the recorded calls back.
 * The repository's slower answers arrive through a timer, so the test has to keep the event loop
 * running, as `waitUntil` does, to see them.
 */
#pragma once

#include "core/platform/in_memory_secure_store.h"
#include "core/tenant/brand_api.h"
#include "core/tenant/tenant_config_service.h"
#include "features/auth/domain/auth_repository.h"
#include "features/auth/domain/auth_use_cases.h"
#include "features/auth/presentation/auth_bloc.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vxgo::test {

// With no apps given, the launcher treats the session as unrestricted and lists everything it has;
// name apps to narrow it.
inline Session demoSession(QStringList apps = {}, QStringList permissions = {}) {
    Session s;
    s.userId = 7;
    s.displayName = QStringLiteral("Ana Torres");
    s.username = QStringLiteral("ana");
    s.accessToken = QStringLiteral("a.b.c");
    s.expiresIn = 3600;
    s.tenantId = QStringLiteral("1");
    s.permissions = std::move(permissions);
    s.apps = std::move(apps);
    return s;
}

// A repository whose answers the test sets; each answer waits a moment, as
// the real one does.
class FakeAuthRepository : public AuthRepository {
public:
    // Read after the pause, so changing it while a login is pending changes that login's answer.
    Result<Session> loginResult = demoSession();
    // A login does not fill this: a test that restores a session sets it first. Logout empties it.
    std::optional<Session> stored;
    bool lockEnabled = false;
    bool biometricOk = true;
    int biometricPrompts = 0;
    QStringList logins;  // "user|password"

    QCoro::Task<Result<Session>> login(QString username, QString password) override {
        // Recorded before the pause, so the attempt is visible while its answer is still pending.
        logins << username + QLatin1Char('|') + password;
        co_await pause();
        co_return loginResult;
    }
    QCoro::Task<Result<void>> logout() override {
        co_await pause();
        stored.reset();
        co_return Result<void>::success();
    }
    QCoro::Task<Result<std::optional<Session>>> getSession() override {
        co_await pause();
        co_return Result<std::optional<Session>>::success(stored);
    }
    QCoro::Task<bool> isBiometricLockEnabled() override { co_return lockEnabled; }
    QCoro::Task<bool> authenticateBiometric() override {
        // Counted when the prompt starts, not when it is answered; a test that needs the outcome
        // must also wait for the handler.
        ++biometricPrompts;
        co_await pause();
        co_return biometricOk;
    }

private:
    // The timer lives in the coroutine's frame, so it survives the suspension and resumes the
    // caller about 5 ms later.
    static QCoro::Task<> pause() {
        QTimer t;
        t.setSingleShot(true);
        t.start(5);
        co_await t;
    }
};

class FakeBrandApi : public BrandApi {
public:
    FakeBrandApi() : BrandApi(nullptr, QStringLiteral("https://127.0.0.1:1")) {}
    Result<BrandInfo> answer = BrandInfo{QStringLiteral("https://127.0.0.1:1/logo.png"), QStringLiteral("Brisano")};
    QStringList asked;
    // Answers without suspending, unlike the repository's login.
    QCoro::Task<Result<BrandInfo>> fetchBrand(QString slug) override {
        asked << slug;
        co_return answer;
    }
};

// Members are initialised in the order declared: `store` and `brand` must stay above `tenant`, and
// `repository` above `auth`. Declare this before the view models in a test, so that it is
// destroyed after them.
struct AuthWorld {
    std::shared_ptr<FakeAuthRepository> repository = std::make_shared<FakeAuthRepository>();
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>(std::chrono::milliseconds(2));
    std::shared_ptr<FakeBrandApi> brand = std::make_shared<FakeBrandApi>();
    std::shared_ptr<TenantConfigService> tenant = std::make_shared<TenantConfigService>(store, brand);
    std::shared_ptr<AuthBloc> auth =
        AuthBloc::create<AuthBloc>(std::make_shared<AuthUseCases>(repository));

    // Lets every handler and store operation still running finish, so nothing
    // outlives the test.
    ~AuthWorld() {
        waitUntil([&] { return auth->runningHandlers() == 0; });
        // The predicate never holds, so this wait lasts its full 50 ms.
        waitUntil([] { return false; }, std::chrono::milliseconds(50));
    }
};

}  // namespace vxgo::test
