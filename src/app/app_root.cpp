#include "app/app_root.h"

#include "app/deferred_services.h"
#include "app/screenshot_keeper.h"
#include "app/session_gate.h"
#include "app/components/embedded_fonts.h"
#include "app/components/navigator.h"
#include "app/components/snack_bar_host.h"
#include "app/signed_in_app.h"
#include "app/trusted_network_factory.h"
#include "app/update_banner_view_model.h"
#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/auth/biometric_prompt.h"
#include "core/auth/biometric_service.h"
#include "core/database/app_database.h"
#include "core/network/interceptors.h"
#include "core/platform/connectivity.h"
#include "core/platform/documents_dir.h"
#include "core/platform/secure_store.h"
#include "core/tenant/brand_api.h"
#include "core/tenant/tenant_config_service.h"
#include "core/update/update_bridge.h"
#include "core/update/update_cubit.h"
#include "features/auth/data/auth_local_datasource.h"
#include "features/auth/data/auth_remote_datasource.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/domain/auth_use_cases.h"
#include "features/auth/presentation/auth_bloc.h"

#include <QClipboard>
#include <QMetaEnum>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace vxgo {

AppRoot::AppRoot(Settings settings, std::shared_ptr<SecureStore> store)
    : _settings(std::move(settings)), _store(std::move(store)) {}

AppRoot::~AppRoot() {
    _screenshots.reset();
    _window.reset();
    _engine.reset();
    _gate.reset();
    // Work of the session that is still under way (a load whose answer is on
    // its way) may hold the client; it ends now, before the database closes.
    if (_httpClient) {
        _httpClient->close();
        // Each ended request resumes its caller, which may still store what
        // it learned: let them all, before the database closes and while the
        // event loop still delivers them.
        _httpClient->settle();
    }
    _updateBanner.reset();
    if (_updateCubit) _updateCubit->close();
    if (_authBloc) _authBloc->close();
    if (_db) vxgo::waitFor(_db->close());
}

// Reading the fonts, and the font database's first look at the system's
// own, runs beside the engine's set-up; only the window's pages need them.
// So does a first read of the built-in logo, which every first screen shows:
// the image formats are then looked up, and the decoder's code is loaded,
// before the window's thread needs them.
std::jthread AppRoot::_readAssets() {
    return std::jthread([] {
        registerEmbeddedFonts();
        QImageReader(QStringLiteral(":/qt/qml/Vxgo/assets/images/logo.png")).read();
    });
}

bool AppRoot::start() {
    std::jthread assets = _readAssets();

    // The one local database of the process, opened on first use.
    _db = std::make_unique<AppDatabase>(
        openConnection(std::make_shared<SystemDocumentsDir>(_settings.dataDir), appDatabaseSchema()));

    // The service client.
    _httpClient = createHttpClient(_settings, _store);

    // The authentication stack, which at once looks for a stored session.
    auto local = std::make_shared<AuthLocalDatasource>(_store);
    auto remote = std::make_shared<AuthRemoteDatasource>(_httpClient);
    auto biometric = std::make_shared<BiometricService>(createPlatformBiometricPrompt());
    auto repository = std::make_shared<AuthRepositoryImpl>(remote, local, biometric);
    _authBloc = AuthBloc::create<AuthBloc>(std::make_shared<AuthUseCases>(repository));
    _authBloc->add(AuthSessionChecked{});

    // A 401 signs out the session whose token it refused. One answering a
    // request of a session that has ended meanwhile (a slow answer, work
    // still finishing) must not sign out the user who signed in since.
    std::weak_ptr<AuthBloc> weakAuth = _authBloc;
    attachUnauthorizedInterceptor(*_httpClient, [weakAuth](const HttpRequest& sent) {
        const auto auth = weakAuth.lock();
        if (!auth) return;
        const auto* signedIn = std::get_if<AuthAuthenticated>(&auth->state());
        if (signedIn && signedIn->session.accessToken == bearerTokenOf(sent)) auth->add(AuthLogoutRequested{});
    });

    // Every other failure shows a copyable message.
    _messages = std::make_shared<SnackBarHost>();
    attachErrorToastInterceptor(*_httpClient, _messages,
                                [](const QString& text) { QGuiApplication::clipboard()->setText(text); });

    // The tenant, looked up on a plain client: no token, no log, no toast.
    _brand = std::make_shared<DeferredBrandApi>([caFile = _settings.caFile, url = _settings.serviceUrl.toString()] {
        return std::make_shared<BrandApi>(createPlainHttpClient(caFile), url);
    });
    _tenantConfig = std::make_shared<TenantConfigService>(_store, _brand);

    auto connectivity = std::make_shared<DeferredConnectivity>([] { return std::make_shared<SystemConnectivity>(); });
    _connectivity = connectivity;
    _updateCubit = UpdateCubit::create<UpdateCubit>(connectivity, createUpdateBridge());

    // The window's page stack, which the session's pages are pushed on.
    _navigator = std::make_unique<Navigator>();

    // What every signed-in session is built on.
    SessionServices services;
    services.database = _db.get();
    services.serviceClient = _httpClient;
    services.updateCubit = _updateCubit;
    services.connectivity = connectivity;
    services.settings = _settings;
    services.messages = _messages.get();
    services.navigator = _navigator.get();
    services.clock = _sessionClock;
    services.positionSource = _sessionPositions;
    services.whenFirstScreenDrawn = [this](std::function<void()> work) {
        if (_prepared)
            work();
        else
            _waitingForFirstScreen.push_back(std::move(work));
    };
    auto signedIn = [services](const Session& session, std::shared_ptr<AuthBloc> auth, QObject* parent) -> QObject* {
        return new SignedInApp(session, std::move(auth), services, parent);
    };

    // The gate looks the tenant up by itself.
    _gate = std::make_unique<SessionGate>(_authBloc, _tenantConfig, _messages.get(), nullptr, std::move(signedIn));
    _updateBanner = std::make_unique<UpdateBannerViewModel>(_updateCubit);

    // Set once per process: a second root (a sign-out within one process, as
    // the tests do) would set it after Qt Quick Controls loaded, which Qt
    // refuses with an error.
    if (QQuickStyle::name() != QLatin1String("Material")) QQuickStyle::setStyle(QStringLiteral("Material"));
    // Text is drawn as the desktop draws it: hinted glyphs, sharp at a
    // form's small sizes, and no distance field to compute for every glyph
    // before the first frame. (The software renderer draws it so anyway.)
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    _engine = std::make_unique<QQmlApplicationEngine>();
    _networkFactory = std::make_unique<TrustedNetworkFactory>(_settings.caFile);
    _engine->setNetworkAccessManagerFactory(_networkFactory.get());
    _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QVariantMap properties{
        {QStringLiteral("gate"), QVariant::fromValue(_gate.get())},
        {QStringLiteral("messages"), QVariant::fromValue(_messages.get())},
        {QStringLiteral("pages"), QVariant::fromValue(_navigator.get())},
        {QStringLiteral("updateBanner"), QVariant::fromValue(_updateBanner.get())},
    };
    // The window's types are loaded on the engine's own thread, while this
    // one goes on answering the credential store: the stored session is
    // mostly restored by the time the window is built, which then shows its
    // page in its first frame instead of the splash page.
    QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Vxgo/qml/Main.qml")),
                            QQmlComponent::Asynchronous);
    if (component.isLoading()) {
        QEventLoop loading;
        QObject::connect(&component, &QQmlComponent::statusChanged, &loading, &QEventLoop::quit);
        loading.exec();
    }
    // The stored session's last entries often arrive just after the types:
    // building the window first (tens of milliseconds, most of it the
    // graphics driver's loading) would hold those answers until the window
    // is up, and show the splash page for a frame. A short wait for the
    // gate costs less; a credential store that takes longer (one that asks
    // to be unlocked) gets the splash page.
    if (_gate->screen() == SessionGate::Screen::Splash) {
        QEventLoop settling;
        QObject::connect(_gate.get(), &SessionGate::screenChanged, &settling, &QEventLoop::quit);
        QTimer::singleShot(kWaitForTheFirstScreen, &settling, &QEventLoop::quit);
        settling.exec();
    }
    assets.join();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    if (component.isReady()) _window.reset(component.createWithInitialProperties(properties));
    if (!window()) {
        std::fprintf(stderr, "vxgo: the window could not be created\n%s", component.errorString().toUtf8().constData());
        return false;
    }
    _watchFirstScreen();
    if (_settings.screenshotPath) {
        if (auto* w = window()) {
            _screenshots = std::make_unique<ScreenshotKeeper>(w, *_settings.screenshotPath);
            std::fprintf(stdout, "vxgo: keeping a screenshot of the window at %s\n",
                         _settings.screenshotPath->toUtf8().constData());
            std::fflush(stdout);
        }
    }
    return true;
}

QQuickWindow* AppRoot::window() const { return qobject_cast<QQuickWindow*>(_window.get()); }

// How soon the program looks started is the first screen past the splash
// page (the tenant entry, the sign-in page or, with a stored session, the
// launcher); what that screen does not need waits until it is drawn.
// With VXGO_EXIT_AFTER_FIRST_FRAME set (start-up measurements), the program
// says which screen it drew and quits; set to "deferred", it goes on until
// the work deferred past the first frame has started, says so and quits.
void AppRoot::_watchFirstScreen() {
    // A window that is never exposed (started minimised) draws nothing: the
    // deferred services are then prepared a little later all the same.
    QTimer::singleShot(kPrepareAtTheLatest, this, &AppRoot::_afterFirstScreen);
    QQuickWindow* w = window();
    if (!w) return;
    _firstScreenWatch = connect(w, &QQuickWindow::frameSwapped, this, [this] {
        if (!_gate || _gate->screen() == SessionGate::Screen::Splash) return;
        if (_gate->screen() == SessionGate::Screen::SignedIn && !qobject_cast<SignedInApp*>(_gate->page())) return;
        if (std::exchange(_firstScreenDrawn, true)) return;
        disconnect(_firstScreenWatch);
        const QByteArray exitAfter = qgetenv("VXGO_EXIT_AFTER_FIRST_FRAME");
        if (!exitAfter.isEmpty()) {
            std::fprintf(stdout, "vxgo: first frame of %s\n",
                         QMetaEnum::fromType<SessionGate::Screen>().valueToKey(int(_gate->screen())));
            std::fflush(stdout);
            if (exitAfter != "deferred") {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
                return;  // nothing to prepare for a run that ends here
            }
        }
        QTimer::singleShot(0, this, &AppRoot::_afterFirstScreen);
    });
}

// Idempotent: the first frame or the time limit, whichever comes first.
void AppRoot::_afterFirstScreen() {
    _prepared = true;
    for (auto& work : std::exchange(_waitingForFirstScreen, {})) work();
    if (_connectivity) _connectivity->prepare();
    try {
        if (_brand) _brand->prepare();
    } catch (const std::exception&) {
        // The first lookup meets the same error and reports it itself.
    }
    if (qgetenv("VXGO_EXIT_AFTER_FIRST_FRAME") == "deferred" && !std::exchange(_deferredReported, true)) {
        std::fputs("vxgo: deferred services started\n", stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

SignedInApp* AppRoot::signedInApp() const {
    if (!_gate || _gate->screen() != SessionGate::Screen::SignedIn) return nullptr;
    return qobject_cast<SignedInApp*>(_gate->page());
}

}  // namespace vxgo
