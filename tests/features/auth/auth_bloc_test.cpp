// Every transition of the authentication state machine, over a repository
// whose answers, errors and delays the tests choose.

#include "auth_fixtures.h"
#include "features/auth/domain/auth_use_cases.h"
#include "features/auth/presentation/auth_bloc.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vxgo;
using namespace vxgo::test;
using namespace std::chrono_literals;

namespace {

// Suspends the caller for the delay. The timer lives in the coroutine frame, so it stays alive
// while it is awaited. A zero or negative delay returns before the co_await, so with the default
// of 0 ms the fake answers without going back to the event loop.
QCoro::Task<> pause(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// Each answer is a function so that a test can make it raise.
class FakeAuthRepository : public AuthRepository {
public:
    // The defaults let a sign-in, a sign-out and an unlock succeed, with no session stored and the
    // lock off, so a test replaces just the answers it is about.
    std::function<Result<Session>()> loginAnswer = [] { return Result<Session>(sampleSession()); };
    std::function<Result<void>()> logoutAnswer = [] { return Result<void>::success(); };
    std::function<Result<std::optional<Session>>()> sessionAnswer = [] {
        return Result<std::optional<Session>>(std::optional<Session>());
    };
    std::function<bool()> lockAnswer = [] { return false; };
    std::function<bool()> unlockAnswer = [] { return true; };
    std::chrono::milliseconds delay{0};

    int unlockCalls = 0;
    QStringList logins;

    QCoro::Task<Result<Session>> login(QString username, QString password) override {
        // Recorded before the pause and before the answer runs, so an attempt whose answer fails
        // or raises is still listed.
        logins.append(username + QLatin1Char('/') + password);
        // The answer is copied before the pause and called after it, and the delay is passed by
        // value. A test may therefore change both while this call is suspended: the call keeps the
        // pair it started with. The other methods do the same, which is what lets overlapping
        // calls have different delays.
        auto answer = loginAnswer;
        co_await pause(delay);
        co_return answer();
    }
    QCoro::Task<Result<void>> logout() override {
        auto answer = logoutAnswer;
        co_await pause(delay);
        co_return answer();
    }
    QCoro::Task<Result<std::optional<Session>>> getSession() override {
        auto answer = sessionAnswer;
        co_await pause(delay);
        co_return answer();
    }
    QCoro::Task<bool> isBiometricLockEnabled() override {
        auto answer = lockAnswer;
        co_await pause(delay);
        co_return answer();
    }
    QCoro::Task<bool> authenticateBiometric() override {
        // Counted on entry, so a test can tell an unlock that failed from one that was not asked
        // for.
        ++unlockCalls;
        auto answer = unlockAnswer;
        co_await pause(delay);
        co_return answer();
    }
};

// Tests send events and compare the announced states, gathered in seen in the order stateChanged
// fires. The initial state is not among them, because the connection is made after the machine
// exists.
class AuthBlocFixture : public ::testing::Test {
protected:
    // Called again by table tests: every case starts from a fresh machine.
    void SetUp() override {
        repository = std::make_shared<FakeAuthRepository>();
        seen.clear();
        bloc = Bloc<AuthEvent, AuthState>::create<AuthBloc>(std::make_shared<AuthUseCases>(repository));
        // The machine is also the context object, so the connection ends with it. The slot reads
        // the state through the fixture's bloc pointer, so that pointer must still name the
        // emitting machine whenever the signal fires.
        QObject::connect(bloc.get(), &BlocBase::stateChanged, bloc.get(), [this] { seen.push_back(bloc->state()); });
    }

    // A timed-out wait ends only this function: the calling test carries on to its own
    // expectations.
    void settle() { ASSERT_TRUE(waitUntil([&] { return bloc->runningHandlers() == 0; })); }

    void send(AuthEvent event) {
        bloc->add(std::move(event));
        settle();
    }

    // Brings the machine to AuthLocked with the sample session.
    void lock() {
        // A stored session and an enabled lock are both needed: without the first the check ends
        // signed out, without the second it ends authenticated.
        repository->sessionAnswer = [] { return Result<std::optional<Session>>(std::optional(sampleSession())); };
        repository->lockAnswer = [] { return true; };
        send(AuthSessionChecked{});
        ASSERT_EQ(bloc->state(), AuthState(AuthLocked{sampleSession(), std::nullopt}));
        // Drops the loading and locked states of the preparation, so a test lists only what its
        // own events cause.
        seen.clear();
    }

    std::shared_ptr<FakeAuthRepository> repository;
    std::shared_ptr<AuthBloc> bloc;
    std::vector<AuthState> seen;
};

// With noreturn, a lambda that declares a return type can consist of this call alone.
[[noreturn]] void storeBroke() { throw SecureStoreException(); }
[[noreturn]] void programmingError() { throw std::logic_error("bug"); }

const AuthState kLoading = AuthLoading{};
const AuthState kSignedOut = AuthUnauthenticated{};
const QString kUnlockFailed = QString::fromUtf8(AuthBloc::kUnlockFailed);

}  // namespace

TEST_F(AuthBlocFixture, StartsInitial) {
    EXPECT_EQ(bloc->state(), AuthState(AuthInitial{}));
}

TEST_F(AuthBlocFixture, SessionCheck) {
    using SessionAnswer = std::function<Result<std::optional<Session>>()>;
    const SessionAnswer stored = [] { return Result<std::optional<Session>>(std::optional(sampleSession())); };
    struct Case {
        const char* name;
        SessionAnswer session;
        std::function<bool()> lock;
        AuthState end;
    };
    // The first three cases keep the lock on to show that it makes no difference when there is no
    // session to protect. The last three share one stored session and vary only the lock.
    const std::vector<Case> cases = {
        {"nothing stored", [] { return Result<std::optional<Session>>(std::optional<Session>()); },
         [] { return true; }, kSignedOut},
        {"store failure", [] { return Result<std::optional<Session>>(CacheFailure{QStringLiteral("x")}); },
         [] { return true; }, kSignedOut},
        {"store raised", [] () -> Result<std::optional<Session>> { storeBroke(); }, [] { return true; }, kSignedOut},
        {"lock on", stored, [] { return true; }, AuthLocked{sampleSession(), std::nullopt}},
        {"lock off or unavailable", stored, [] { return false; }, AuthAuthenticated{sampleSession()}},
        // A lock that cannot be asked never lets the session through.
        {"lock raised", stored, [] () -> bool { storeBroke(); }, kSignedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        repository->sessionAnswer = c.session;
        repository->lockAnswer = c.lock;
        send(AuthSessionChecked{});
        // The whole list is compared, so an extra state in between fails the case as surely as a
        // wrong final one.
        EXPECT_EQ(seen, (std::vector<AuthState>{kLoading, c.end}));
    }
}

TEST_F(AuthBlocFixture, SignIn) {
    using LoginAnswer = std::function<Result<Session>()>;
    struct Case {
        const char* name;
        LoginAnswer answer;
        AuthState end;
    };
    // A returned failure shows its own message, as with "Sin conexión a internet". The two answers
    // that raise end in the same kSignInFailed text, whatever the exception was.
    const std::vector<Case> cases = {
        {"success", [] { return Result<Session>(sampleSession()); }, AuthAuthenticated{sampleSession()}},
        {"rejected", [] { return Result<Session>(AuthFailure{QStringLiteral("Usuario o contraseña incorrectos")}); },
         AuthError{QStringLiteral("Usuario o contraseña incorrectos")}},
        {"no connection", [] { return Result<Session>(NetworkFailure{}); },
         AuthError{QStringLiteral("Sin conexión a internet")}},
        {"store raised", []() -> Result<Session> { storeBroke(); }, AuthError{QString::fromUtf8(AuthBloc::kSignInFailed)}},
        {"unreadable answer", []() -> Result<Session> { programmingError(); },
         AuthError{QString::fromUtf8(AuthBloc::kSignInFailed)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        repository->loginAnswer = c.answer;
        repository->lockAnswer = [] { return true; };  // a fresh sign-in is never locked
        send(AuthLoginRequested{QStringLiteral("ana"), QStringLiteral("pw")});
        EXPECT_EQ(seen, (std::vector<AuthState>{kLoading, c.end}));
        // Exactly one entry: the credentials reach the repository once and unchanged.
        EXPECT_EQ(repository->logins, QStringList{"ana/pw"});
    }
}

TEST_F(AuthBlocFixture, SignOutAlwaysEndsSignedOut) {
    const std::vector<std::pair<const char*, std::function<Result<void>()>>> answers = {
        {"success", [] { return Result<void>::success(); }},
        {"failure", [] { return Result<void>(CacheFailure{QStringLiteral("x")}); }},
        {"raised", []() -> Result<void> { programmingError(); }},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        SetUp();
        // The fake accepts any credentials, so empty ones are enough to get signed in before the
        // sign-out under test.
        send(AuthLoginRequested{});
        seen.clear();
        repository->logoutAnswer = answer;
        send(AuthLogoutRequested{});
        // A sign-out announces no loading state, and its outcome does not show: a success, a
        // returned failure and an exception all give this single entry.
        EXPECT_EQ(seen, std::vector<AuthState>{kSignedOut});
    }
}

TEST_F(AuthBlocFixture, UnlockFailsThenSucceeds) {
    lock();
    repository->unlockAnswer = [] { return false; };
    send(AuthBiometricUnlockRequested{});
    send(AuthBiometricUnlockRequested{});
    // The second failure is the same state: announced once, shown once.
    EXPECT_EQ(seen, (std::vector<AuthState>{AuthLocked{sampleSession(), kUnlockFailed}}));
    // Two calls against one announced state show that the second attempt did reach the repository
    // and was not dropped early.
    EXPECT_EQ(repository->unlockCalls, 2);

    repository->unlockAnswer = [] { return true; };
    send(AuthBiometricUnlockRequested{});
    EXPECT_EQ(bloc->state(), AuthState(AuthAuthenticated{sampleSession()}));
}

// Unlike an unlock answered with false, one that raises leaves no message: the state still has
// nullopt where kUnlockFailed would be.
TEST_F(AuthBlocFixture, AnUnlockThatRaisesChangesNothing) {
    lock();
    repository->unlockAnswer = []() -> bool { programmingError(); };
    send(AuthBiometricUnlockRequested{});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(bloc->state(), AuthState(AuthLocked{sampleSession(), std::nullopt}));
}

TEST_F(AuthBlocFixture, UnlockIsIgnoredUnlessLocked) {
    send(AuthLoginRequested{});
    seen.clear();
    send(AuthBiometricUnlockRequested{});
    EXPECT_TRUE(seen.empty());
    // The state is tested before the repository is asked, so no prompt would open for a user who
    // is already signed in.
    EXPECT_EQ(repository->unlockCalls, 0);
}

TEST_F(AuthBlocFixture, ALateUnlockAnswerDoesNotUndoASignOut) {
    for (bool verified : {true, false}) {
        SCOPED_TRACE(verified);
        SetUp();
        lock();
        // Set only after lock(), whose own session check should run without delay. The unlock
        // picks up 50 ms when its handler calls the repository; the sign-out added next gets 0 ms
        // and so finishes first.
        repository->delay = 50ms;
        repository->unlockAnswer = [verified] { return verified; };
        bloc->add(AuthBiometricUnlockRequested{});
        repository->delay = 0ms;
        bloc->add(AuthLogoutRequested{});  // "Usar contraseña" while the prompt is open
        settle();
        // Without a check of the state after the wait, true would add AuthAuthenticated here and
        // false would add AuthLocked with a message.
        EXPECT_EQ(seen, std::vector<AuthState>{kSignedOut});
    }
}

TEST_F(AuthBlocFixture, SignInAndTheSignOutOfIts401RunSideBySide) {
    // The sign-out that the 401 starts finishes first or last; both states
    // are announced and the one emitted last stays.
    for (bool signOutFirst : {true, false}) {
        SCOPED_TRACE(signOutFirst);
        SetUp();
        repository->loginAnswer = [] { return Result<Session>(AuthFailure{QStringLiteral("Usuario o contraseña incorrectos")}); };
        // The order rests on each handler calling the repository, and so reading delay, before the
        // next assignment. The sign-in takes 40 ms. With a sign-out of 0 ms the error comes last;
        // with one of 80 ms the signed-out state does.
        repository->delay = 40ms;
        bloc->add(AuthLoginRequested{QStringLiteral("ana"), QStringLiteral("bad")});
        repository->delay = signOutFirst ? 0ms : 80ms;
        bloc->add(AuthLogoutRequested{});
        settle();
        const AuthState error = AuthError{QStringLiteral("Usuario o contraseña incorrectos")};
        if (signOutFirst)
            EXPECT_EQ(seen, (std::vector<AuthState>{kLoading, kSignedOut, error}));
        else
            EXPECT_EQ(seen, (std::vector<AuthState>{kLoading, error, kSignedOut}));
    }
}

TEST_F(AuthBlocFixture, AClosedMachineAnnouncesNothingAndOutlivesItsHandlers) {
    repository->delay = 30ms;
    bloc->add(AuthLoginRequested{});
    // A weak pointer watches the machine's lifetime without extending it. Once the fixture's own
    // pointer is reset, only the suspended handler can keep the machine alive.
    std::weak_ptr<AuthBloc> weak = bloc;
    bloc->close();
    bloc.reset();
    EXPECT_FALSE(weak.expired());  // the running handler holds it
    // settle() cannot be used here because it goes through bloc, which is now null. The machine
    // expires once the 30 ms sign-in has resumed and its handler has let go.
    ASSERT_TRUE(waitUntil([&] { return weak.expired(); }));
    // The sign-in succeeds after close(), yet its authenticated state is not announced; the
    // loading state was emitted before.
    EXPECT_EQ(seen, std::vector<AuthState>{kLoading});
}
