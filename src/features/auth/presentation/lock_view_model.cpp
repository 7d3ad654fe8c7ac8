/*
 * Turns the lock screen's two actions into AuthBloc events and shows failed unlocks as toasts.
 * Neither action returns a result: the answer comes back through stateChanged into _onAuthState.
 */
#include "features/auth/presentation/lock_view_model.h"

#include "core/network/message_area.h"
#include "features/auth/presentation/auth_bloc.h"

namespace vxgo {

LockViewModel::LockViewModel(std::shared_ptr<AuthBloc> auth, QString displayName, MessageArea* messages,
                             QObject* parent)
    : QObject(parent), _auth(std::move(auth)), _displayName(std::move(displayName)), _messages(messages) {
    connect(_auth.get(), &BlocBase::stateChanged, this, &LockViewModel::_onAuthState);
}

void LockViewModel::unlock() { _auth->add(AuthBiometricUnlockRequested{}); }

// Leaving the lock is a logout: the bloc then moves to AuthUnauthenticated and the restored
// session is given up.
void LockViewModel::usePassword() { _auth->add(AuthLogoutRequested{}); }

void LockViewModel::_onAuthState() {
    // Only a new state arrives here, so a repeated failure is not shown twice.
    const auto* locked = std::get_if<AuthLocked>(&_auth->state());
    if (locked && locked->error && !locked->error->isEmpty() && _messages) _messages->show(errorToast(*locked->error));
}

}  // namespace vxgo
