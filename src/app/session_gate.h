#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <memory>

namespace vxgo {

class AuthBloc;
class LauncherViewModel;
class LockViewModel;
class LoginViewModel;
class MessageArea;
class TenantConfigService;
class TenantEntryViewModel;
struct Session;

// Chooses the screen from the authentication state and whether a tenant is
// stored: splash, tenant entry, sign-in, lock screen or the signed-in app.
class SessionGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QObject* page READ page NOTIFY screenChanged)

public:
    enum class Screen { Splash, TenantEntry, Login, Lock, SignedIn };
    Q_ENUM(Screen)

    // Builds the signed-in application of a session (with the gate as its
    // parent); without one, the gate shows the launcher alone.
    using SignedInFactory = std::function<QObject*(const Session&, std::shared_ptr<AuthBloc>, QObject* parent)>;

    SessionGate(std::shared_ptr<AuthBloc> auth, std::shared_ptr<TenantConfigService> tenantConfig,
                MessageArea* messages, QObject* parent = nullptr, SignedInFactory signedIn = {});
    ~SessionGate() override;

    Screen screen() const { return _screen; }
    // The view model of the current screen (none for the splash page).
    QObject* page() const { return _page; }

signals:
    void screenChanged();
    // Signed out or sign-in failed: every page above the first must close.
    void closePagesRequested();

private:
    void _checkTenant();
    void _onTenantLookedUp(bool hasTenant);
    void _onAuthState();
    void _update();
    void _setPage(Screen screen, QObject* page);

    std::shared_ptr<AuthBloc> _auth;
    std::shared_ptr<TenantConfigService> _tenantConfig;
    MessageArea* _messages;
    SignedInFactory _signedIn;
    bool _tenantLookedUp = false;
    bool _hasTenant = false;
    Screen _screen = Screen::Splash;
    QPointer<QObject> _page;
};

}  // namespace vxgo
