#pragma once

#include "core/bloc/bloc.h"
#include "features/auth/domain/session.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace vxgo {

class AuthUseCases;

struct AuthSessionChecked {
    bool operator==(const AuthSessionChecked&) const = default;
};
struct AuthLoginRequested {
    QString username;
    QString password;
    bool operator==(const AuthLoginRequested&) const = default;
};
struct AuthLogoutRequested {
    bool operator==(const AuthLogoutRequested&) const = default;
};
struct AuthBiometricUnlockRequested {
    bool operator==(const AuthBiometricUnlockRequested&) const = default;
};
using AuthEvent =
    std::variant<AuthSessionChecked, AuthLoginRequested, AuthLogoutRequested, AuthBiometricUnlockRequested>;

struct AuthInitial {
    bool operator==(const AuthInitial&) const = default;
};
struct AuthLoading {
    bool operator==(const AuthLoading&) const = default;
};
struct AuthAuthenticated {
    Session session;
    bool operator==(const AuthAuthenticated&) const = default;
};
// A stored session that must be unlocked with biometrics; `error` is the
// message of the last failed unlock.
struct AuthLocked {
    Session session;
    std::optional<QString> error;
    bool operator==(const AuthLocked&) const = default;
};
struct AuthUnauthenticated {
    bool operator==(const AuthUnauthenticated&) const = default;
};
// The last sign-in failed; shown like AuthUnauthenticated, with the message.
struct AuthError {
    QString message;
    bool operator==(const AuthError&) const = default;
};
using AuthState =
    std::variant<AuthInitial, AuthLoading, AuthAuthenticated, AuthLocked, AuthUnauthenticated, AuthError>;

// Decides whether the user is signed in. Created once per process with
//   auto bloc = Bloc<AuthEvent, AuthState>::create<AuthBloc>(useCases);
// then sent AuthSessionChecked once.
class AuthBloc : public Bloc<AuthEvent, AuthState> {
public:
    static constexpr auto kUnlockFailed = "No se pudo verificar tu identidad. Intenta de nuevo.";
    // Shown when a sign-in ends in an error that is no failure of the
    // service or the connection (an unreadable answer, a failing store).
    static constexpr auto kSignInFailed = "No se pudo iniciar sesión. Inténtalo de nuevo.";

    explicit AuthBloc(std::shared_ptr<AuthUseCases> useCases);

protected:
    QCoro::Task<> handle(AuthEvent event) override;

private:
    QCoro::Task<> _onSessionChecked();
    QCoro::Task<> _onLoginRequested(AuthLoginRequested event);
    QCoro::Task<> _onLogoutRequested();
    QCoro::Task<> _onBiometricUnlock();

    std::shared_ptr<AuthUseCases> _useCases;
};

}  // namespace vxgo
