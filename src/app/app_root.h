#pragma once

#include "core/platform/settings.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QQmlApplicationEngine;
class QQuickWindow;

namespace vxgo {

class AppDatabase;
class AuthBloc;
class Clock;
class DeferredBrandApi;
class DeferredConnectivity;
class HttpClient;
class Navigator;
class PositionSource;
class ScreenshotKeeper;
class SecureStore;
class SessionGate;
class SignedInApp;
class SnackBarHost;
class TenantConfigService;
class TrustedNetworkFactory;
class UpdateBannerViewModel;
class UpdateCubit;

// The objects that live as long as the process, and the window.
class AppRoot : public QObject {
    Q_OBJECT
public:
    AppRoot(Settings settings, std::shared_ptr<SecureStore> store);
    ~AppRoot() override;

    // Builds the process-wide objects and opens the window; false when the
    // window could not be created.
    bool start();

    QQuickWindow* window() const;
    std::shared_ptr<AuthBloc> authBloc() const { return _authBloc; }

    // The clock of the sessions started from now on (the system clock by
    // default). Tests move time forward with it; call it before start().
    void setSessionClock(std::shared_ptr<const Clock> clock) { _sessionClock = std::move(clock); }
    // Where the sessions started from now on read positions (the settings'
    // fixed position or the platform by default); call it before start().
    void setSessionPositionSource(std::shared_ptr<PositionSource> source) { _sessionPositions = std::move(source); }
    // The running signed-in session, if any (tests, diagnostics).
    SignedInApp* signedInApp() const;

private:
    static constexpr std::chrono::seconds kPrepareAtTheLatest{5};
    static constexpr std::chrono::milliseconds kWaitForTheFirstScreen{100};

    std::jthread _readAssets();
    void _watchFirstScreen();
    void _afterFirstScreen();

    Settings _settings;
    std::shared_ptr<SecureStore> _store;
    std::shared_ptr<const Clock> _sessionClock;
    std::shared_ptr<PositionSource> _sessionPositions;
    std::unique_ptr<AppDatabase> _db;
    std::shared_ptr<HttpClient> _httpClient;
    std::shared_ptr<AuthBloc> _authBloc;
    std::shared_ptr<DeferredBrandApi> _brand;
    std::shared_ptr<DeferredConnectivity> _connectivity;
    std::shared_ptr<TenantConfigService> _tenantConfig;
    std::shared_ptr<UpdateCubit> _updateCubit;
    std::shared_ptr<SnackBarHost> _messages;
    std::unique_ptr<Navigator> _navigator;
    std::unique_ptr<SessionGate> _gate;
    std::unique_ptr<UpdateBannerViewModel> _updateBanner;
    std::unique_ptr<TrustedNetworkFactory> _networkFactory;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    std::unique_ptr<QObject> _window;  // built by the engine, gone before it
    std::unique_ptr<ScreenshotKeeper> _screenshots;
    QMetaObject::Connection _firstScreenWatch;
    bool _firstScreenDrawn = false;
    bool _deferredReported = false;
    bool _prepared = false;  // what the first screen did not need is under way
    std::vector<std::function<void()>> _waitingForFirstScreen;
};

}  // namespace vxgo
