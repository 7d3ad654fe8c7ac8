/*
 * Maps the authentication state and the tenant lookup to one screen and its view model. Both
 * sources end in _update, which picks the screen and leaves it alone if it is already the right
 * one; _setPage makes the switch. The lookup runs asynchronously, so until it answers a signed-out
 * user sees the splash screen.
 */
#include "app/session_gate.h"

#include "app/launcher_view_model.h"
#include "app/signed_in_app.h"
#include "core/async/connect_task.h"
#include "core/tenant/tenant_config_service.h"
#include "features/auth/presentation/auth_bloc.h"
#include "features/auth/presentation/lock_view_model.h"
#include "features/auth/presentation/login_view_model.h"
#include "features/auth/presentation/tenant_entry_view_model.h"

namespace vxgo {

SessionGate::SessionGate(std::shared_ptr<AuthBloc> auth, std::shared_ptr<TenantConfigService> tenantConfig,
                         MessageArea* messages, QObject* parent, SignedInFactory signedIn)
    : QObject(parent),
      _auth(std::move(auth)),
      _tenantConfig(std::move(tenantConfig)),
      _messages(messages),
      _signedIn(std::move(signedIn)) {
    connect(_auth.get(), &BlocBase::stateChanged, this, &SessionGate::_onAuthState);
    _update();
    _checkTenant();
}

SessionGate::~SessionGate() {
    // Deletes the page while the gate's members still exist; as a child of the gate it would
    // otherwise go after them. The QPointer is null if the page is already gone.
    if (_page) delete _page;
}

namespace {

// The service is taken by value, so the coroutine keeps it alive while it waits.
QCoro::Task<bool> lookUpTenant(std::shared_ptr<TenantConfigService> tenantConfig) {
    try {
        co_return co_await tenantConfig->hasTenant();
    } catch (const std::exception&) {
        co_return false;  // an unreadable store counts as no tenant: the user types the ID again
    }
}

}  // namespace

void SessionGate::_checkTenant() { connectTask(lookUpTenant(_tenantConfig), this, &SessionGate::_onTenantLookedUp); }

void SessionGate::_onTenantLookedUp(bool hasTenant) {
    _hasTenant = hasTenant;
    _tenantLookedUp = true;
    _update();
}

void SessionGate::_onAuthState() {
    const auto& state = _auth->state();
    // Pages above the first are told to close before _update replaces the screen beneath them.
    if (std::holds_alternative<AuthUnauthenticated>(state) || std::holds_alternative<AuthError>(state))
        emit closePagesRequested();
    _update();
}

void SessionGate::_setPage(Screen screen, QObject* page) {
    QObject* old = _page;
    // Both values are set before the signal, because the screen and page properties share it and
    // QML may read either one.
    _screen = screen;
    _page = page;
    emit screenChanged();
    // The old page's view model goes once QML has let go of it.
    if (old && old != page) old->deleteLater();
}

void SessionGate::_update() {
    const auto& state = _auth->state();
    if (std::holds_alternative<AuthInitial>(state) || std::holds_alternative<AuthLoading>(state)) {
        // This drops the current page too, so a sign-in page left through AuthLoading comes back
        // with a new view model.
        if (_screen != Screen::Splash) _setPage(Screen::Splash, nullptr);
        return;
    }
    if (const auto* authenticated = std::get_if<AuthAuthenticated>(&state)) {
        // A repeated authenticated state keeps the running application and does not build a second
        // one.
        if (_screen == Screen::SignedIn) return;
        QObject* app = _signedIn ? _signedIn(authenticated->session, _auth, this)
                                 : new SignedInApp(authenticated->session, _auth, this);
        _setPage(Screen::SignedIn, app);
        return;
    }
    if (const auto* locked = std::get_if<AuthLocked>(&state)) {
        // A failed unlock keeps the same lock screen: it must not prompt again.
        if (_screen == Screen::Lock) return;
        _setPage(Screen::Lock, new LockViewModel(_auth, locked->session.displayName, _messages, this));
        return;
    }
    // Signed out, or the sign-in failed.
    if (!_tenantLookedUp) {
        if (_screen != Screen::Splash) _setPage(Screen::Splash, nullptr);
        return;
    }
    if (_hasTenant) {
        if (_screen == Screen::Login) return;
        _setPage(Screen::Login, new LoginViewModel(_auth, _tenantConfig, _messages, this));
        return;
    }
    if (_screen == Screen::TenantEntry) return;
    auto* entry = new TenantEntryViewModel(_tenantConfig, this);
    // The entry page is still emitting when _update replaces it, which is why _setPage uses
    // deleteLater. _update reads the authentication state afresh, so the next screen need not be
    // the sign-in page.
    connect(entry, &TenantEntryViewModel::finished, this, [this] {
        _hasTenant = true;  // never set back: changing the tenant is done from the sign-in page
        _update();
    });
    _setPage(Screen::TenantEntry, entry);
}

}  // namespace vxgo
