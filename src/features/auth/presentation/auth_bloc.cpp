#include "features/auth/presentation/auth_bloc.h"

#include "features/auth/domain/auth_use_cases.h"

namespace vxgo {

// Every handler runs inside the base's dispatch, which holds the machine
// alive until the handler ends, so `this` stays valid across co_await.

AuthBloc::AuthBloc(std::shared_ptr<AuthUseCases> useCases) : Bloc(AuthInitial{}), _useCases(std::move(useCases)) {}

QCoro::Task<> AuthBloc::handle(AuthEvent event) {
    if (std::holds_alternative<AuthSessionChecked>(event)) {
        co_await _onSessionChecked();
    } else if (auto* login = std::get_if<AuthLoginRequested>(&event)) {
        co_await _onLoginRequested(std::move(*login));
    } else if (std::holds_alternative<AuthLogoutRequested>(event)) {
        co_await _onLogoutRequested();
    } else {
        co_await _onBiometricUnlock();
    }
}

QCoro::Task<> AuthBloc::_onSessionChecked() {
    emitState(AuthLoading{});
    std::optional<Session> session;
    bool locked = false;
    try {
        const auto stored = co_await _useCases->getSession();
        if (!stored.isFailure()) session = stored.value();
        if (session) locked = co_await _useCases->isBiometricLockEnabled();
    } catch (...) {
        // Whatever broke the restore, the user signs in again; a session is
        // never let through when the lock could not be asked.
        session.reset();
    }
    if (!session)
        emitState(AuthUnauthenticated{});
    else if (locked)
        emitState(AuthLocked{*session, std::nullopt});
    else
        emitState(AuthAuthenticated{*session});
}

QCoro::Task<> AuthBloc::_onLoginRequested(AuthLoginRequested event) {
    emitState(AuthLoading{});
    std::optional<Result<Session>> result;
    try {
        result = co_await _useCases->login(std::move(event.username), std::move(event.password));
    } catch (...) {
        result.reset();
    }
    if (!result) {
        emitState(AuthError{QString::fromUtf8(kSignInFailed)});
    } else if (result->isFailure()) {
        emitState(AuthError{result->failure().message()});
    } else {
        // A fresh sign-in is never locked.
        emitState(AuthAuthenticated{result->value()});
    }
}

QCoro::Task<> AuthBloc::_onLogoutRequested() {
    try {
        co_await _useCases->logout();
    } catch (...) {
        // The user asked to leave; a store that cannot forget does not stop that.
    }
    emitState(AuthUnauthenticated{});
}

QCoro::Task<> AuthBloc::_onBiometricUnlock() {
    const auto* current = std::get_if<AuthLocked>(&state());
    if (!current) co_return;
    const AuthLocked locked = *current;

    bool verified = false;
    try {
        verified = co_await _useCases->authenticateBiometric();
    } catch (...) {
        co_return;  // the lock screen stays as it was
    }
    // The prompt may answer after the user chose to sign in with the
    // password instead: a late answer must not reopen a session (or the lock
    // screen) that was signed out meanwhile.
    const auto* still = std::get_if<AuthLocked>(&state());
    if (!still || still->session != locked.session) co_return;

    if (verified)
        emitState(AuthAuthenticated{locked.session});
    else
        emitState(AuthLocked{locked.session, QString::fromUtf8(kUnlockFailed)});
}

}  // namespace vxgo
