/*
 * Checks the state behind the app's screens without a window: the launcher, update banner, tenant
 * entry, sign-in, lock screen, session gate and message area. The authentication and tenant tests
 * run the real view models over `AuthWorld`, set a fake's answer, act, and wait for the resulting
 * property, signal or screen. Assertions placed directly after a call check what must already hold
 * before any answer arrives. The banner and message area are exercised on their own, with no
 * services behind them.
 */
#include "app/launcher_view_model.h"
#include "app/session_gate.h"
#include "app/signed_in_app.h"
#include "app/components/snack_bar_host.h"
#include "app/update_banner_view_model.h"
#include "features/auth/presentation/lock_view_model.h"
#include "features/auth/presentation/login_view_model.h"
#include "features/auth/presentation/tenant_entry_view_model.h"
#include "support/test_support.h"
#include "app/ui_fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

// The access check comes from the session itself, so this covers both the session's rule and the
// launcher's filtering.
TEST(Launcher, ListsTheAppsTheSessionMayOpen) {
    struct Case {
        QStringList apps;
        QStringList shown;
        bool empty;
    };
    // An empty list means no restriction, so both apps show. A list naming only an app the
    // launcher lacks, such as `reports`, leaves nothing to show and sets `empty`.
    const std::vector<Case> cases = {
        {{}, {"attendance", "work_orders"}, false},
        {{"work_orders"}, {"work_orders"}, false},
        {{"attendance"}, {"attendance"}, false},
        {{"reports"}, {}, true},
    };
    for (const auto& c : cases) {
        const Session s = demoSession(c.apps);
        LauncherViewModel vm(s.displayName, [s](const QString& id) { return s.canAccessApp(id); }, {});
        QStringList shown;
        for (const auto& app : vm.apps()) shown << app.toMap().value(QStringLiteral("id")).toString();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(vm.empty(), c.empty);
        EXPECT_EQ(vm.greeting(), QStringLiteral("Hola, Ana Torres"));
    }
}

TEST(Launcher, ComingSoonAndUnknownAppsOpenNothing) {
    int attendance = 0, workOrders = 0, signOut = 0;
    // Access is granted to everything here, so when `work_orders` stays closed it is because it is
    // coming soon, not for lack of permission. The callbacks are positional: attendance, work
    // orders, sign out.
    LauncherViewModel vm(QStringLiteral("Ana"), [](const QString&) { return true; },
                         {[&] { ++attendance; }, [&] { ++workOrders; }, [&] { ++signOut; }});
    vm.open(QStringLiteral("work_orders"));
    vm.open(QStringLiteral("nope"));
    EXPECT_EQ(workOrders, 0);
    vm.open(QStringLiteral("attendance"));
    vm.signOut();
    EXPECT_EQ(attendance, 1);
    EXPECT_EQ(signOut, 1);
    // Index 1 relies on the launcher's order, attendance first and work orders second.
    const auto wo = vm.apps().at(1).toMap();
    EXPECT_EQ(wo.value(QStringLiteral("title")).toString(), QStringLiteral("Visor de Órdenes"));
    EXPECT_TRUE(wo.value(QStringLiteral("comingSoon")).toBool());
}

// The content is a pure function of the status, so no banner or event loop is needed. A default
// status stays hidden.
TEST(UpdateBanner, ShowsEveryStatusAsSpecified) {
    using L = UpdateBannerContent::Leading;
    EXPECT_FALSE(updateBannerContent({}).visible);
    EXPECT_EQ(updateBannerContent({UpdateStatus::ready}),
              (UpdateBannerContent{true, L::Icon, "system_update", "Hay una nueva versión disponible.", "Actualizar", true,
                                   false}));
    EXPECT_EQ(updateBannerContent({UpdateStatus::syncing}).text,
              QStringLiteral("Sincronizando tus datos antes de actualizar…"));
    EXPECT_EQ(updateBannerContent({UpdateStatus::applying}).leading, L::Spinner);
    // A blocked update shows the message it carries; with none, as in the last check below, it
    // falls back to a general one. Either way the banner has something to say.
    const auto blocked = updateBannerContent({UpdateStatus::blocked, QStringLiteral("Faltan 3 registro(s)"), 3});
    EXPECT_EQ(blocked.text, QStringLiteral("Faltan 3 registro(s)"));
    EXPECT_EQ(blocked.actionLabel, QStringLiteral("Reintentar"));
    EXPECT_TRUE(blocked.blocked);
    EXPECT_EQ(updateBannerContent({UpdateStatus::blocked}).text,
              QStringLiteral("No se pudo actualizar. Inténtalo de nuevo."));
}

TEST(TenantEntry, ChecksStoresAndLooksUpTheAccessId) {
    AuthWorld w;
    TenantEntryViewModel vm(w.tenant);
    QSignalSpy finished(&vm, &TenantEntryViewModel::finished);

    // Blank input is refused on the spot: the error is there when `submit` returns and no lookup
    // has been made.
    vm.submit(QStringLiteral("   "));
    EXPECT_EQ(vm.errorText(), QStringLiteral("Ingresa el ID de acceso"));
    EXPECT_TRUE(w.brand->asked.isEmpty());

    w.brand->answer = TenantNotFoundFailure{};
    // The ID is trimmed and lowercased before use: "  Brisano " is both looked up and stored as
    // "brisano".
    vm.submit(QStringLiteral("  Brisano "));
    EXPECT_TRUE(vm.busy());
    ASSERT_TRUE(waitUntil([&] { return !vm.busy(); }));
    EXPECT_EQ(w.brand->asked, QStringList{"brisano"});
    EXPECT_EQ(vm.errorText(), QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo"));
    // The ID is stored even though the lookup did not find it; only `finished` is held back, which
    // keeps the user on this page.
    EXPECT_EQ(w.store->entries().value(QStringLiteral("tenant_slug")), QStringLiteral("brisano"));
    EXPECT_EQ(finished.count(), 0);

    // Without a connection the first sign-in is not blocked.
    w.brand->answer = NetworkFailure{};
    vm.submit(QStringLiteral("brisano"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(vm.errorText().isEmpty());
}

// Follows one failed sign-in and the start of the next. The error comes from the bloc's state, so
// it does not belong to a single page object.
TEST(Login, SubmitsTrimmedUserAndUntouchedPasswordAndShowsErrors) {
    AuthWorld w;
    SnackBarHost messages;
    run(w.tenant->saveSlug(QStringLiteral("brisano")));
    LoginViewModel vm(w.auth, w.tenant, &messages);
    // The slug is loaded asynchronously after construction, so it has to be waited for before the
    // caption is checked.
    ASSERT_TRUE(waitUntil([&] { return vm.slug() == QStringLiteral("brisano"); }));
    EXPECT_EQ(vm.caption(), QStringLiteral("GO"));  // no logo stored yet

    // A user name that is blank once trimmed never reaches the repository.
    vm.submit(QStringLiteral("   "), QStringLiteral("x"));
    EXPECT_TRUE(w.repository->logins.isEmpty());

    w.repository->loginResult = AuthFailure{QStringLiteral("Usuario o contraseña incorrectos")};
    // Only the user name is trimmed. Three spaces are a valid password and must arrive as typed,
    // hence the recorded "ana|   ".
    vm.submit(QStringLiteral("  ana "), QStringLiteral("   "));
    EXPECT_TRUE(vm.signingIn());
    ASSERT_TRUE(waitUntil([&] { return !vm.errorText().isEmpty(); }));
    EXPECT_EQ(w.repository->logins, QStringList{"ana|   "});
    EXPECT_EQ(vm.errorText(), QStringLiteral("Usuario o contraseña incorrectos"));

    // A page built after the failure shows it too.
    LoginViewModel later(w.auth, w.tenant, &messages);
    EXPECT_EQ(later.errorText(), QStringLiteral("Usuario o contraseña incorrectos"));

    // The next attempt clears the box first.
    w.repository->loginResult = demoSession();
    // The fake answers after about 5 ms, so the empty error checked next comes from the attempt
    // starting, not from its success.
    vm.submit(QStringLiteral("ana"), QStringLiteral("demo1234"));
    EXPECT_TRUE(vm.errorText().isEmpty());
}

TEST(Login, SettingsSheetSavesLooksUpAndReloads) {
    AuthWorld w;
    SnackBarHost messages;
    messages.setOnScreen(true);
    run(w.tenant->saveSlug(QStringLiteral("brisano")));
    // Uses the fake's default answer to store the name "Brisano", which gives the caption a name
    // to show in place of "GO".
    run(w.tenant->refreshLogo(QStringLiteral("brisano")));
    LoginViewModel vm(w.auth, w.tenant, &messages);
    ASSERT_TRUE(waitUntil([&] { return vm.captionIsName(); }));
    EXPECT_EQ(vm.caption(), QStringLiteral("Brisano"));
    QSignalSpy saved(&vm, &LoginViewModel::settingsSaved);

    // A rejected ID is stored, the old logo and name stay, the sheet closes.
    w.brand->answer = TenantNotFoundFailure{};
    // " Otro " is normalised to "otro". The slug then changes while the caption keeps the earlier
    // brand, since the failed lookup brought nothing to replace it.
    vm.saveSettings(QStringLiteral(" Otro "));
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
    EXPECT_EQ(messages.text(), QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo"));
    EXPECT_TRUE(messages.isError());
    ASSERT_TRUE(waitUntil([&] { return vm.slug() == QStringLiteral("otro"); }));
    EXPECT_EQ(vm.caption(), QStringLiteral("Brisano"));

    // Clears the earlier error so that the next text checked can only come from the second save.
    messages.removeAll();
    w.brand->answer = NetworkFailure{};
    vm.saveSettings(QStringLiteral("brisano"));
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 2; }));
    EXPECT_EQ(messages.text(), QStringLiteral("Sin conexión, el logo se cargará cuando tengas internet"));

    // An empty field forgets the tenant: the built-in logo and "GO".
    vm.saveSettings(QStringLiteral("  "));
    // `saved` counts across the whole test, so 3 means this third save. Slug and caption are
    // waited for separately because they need not change at the same moment.
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 3 && vm.slug().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return vm.caption() == QStringLiteral("GO"); }));
    EXPECT_TRUE(vm.logoUrl().isEmpty());
}

// Walks one gate through splash, tenant entry, a failed login, a good login and sign-out. `page()`
// must be fetched again after each change of screen, because each screen has its own page object.
TEST(SessionGate, FollowsTheAuthenticationStateAndTheTenant) {
    AuthWorld w;
    SnackBarHost messages;
    SessionGate gate(w.auth, w.tenant, &messages);
    QSignalSpy closeAll(&gate, &SessionGate::closePagesRequested);
    EXPECT_EQ(gate.screen(), SessionGate::Screen::Splash);

    w.auth->add(AuthSessionChecked{});  // no stored session
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::TenantEntry; }));
    auto* entry = qobject_cast<TenantEntryViewModel*>(gate.page());
    ASSERT_NE(entry, nullptr);
    // The fake's default brand answer lets the entry finish, and the gate moves on to sign-in by
    // itself.
    entry->submit(QStringLiteral("brisano"));
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::Login; }));

    w.repository->loginResult = AuthFailure{QStringLiteral("Usuario o contraseña incorrectos")};
    w.auth->add(AuthLoginRequested{QStringLiteral("ana"), QStringLiteral("bad")});
    // The splash replaces the login page as soon as the attempt starts, while the repository's
    // answer is still pending.
    EXPECT_EQ(gate.screen(), SessionGate::Screen::Splash);
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::Login; }));
    EXPECT_GE(closeAll.count(), 1);
    // This login page was built after the failure, so it must take the message from the bloc's
    // current state.
    EXPECT_EQ(qobject_cast<LoginViewModel*>(gate.page())->errorText(),
              QStringLiteral("Usuario o contraseña incorrectos"));

    w.repository->loginResult = demoSession({QStringLiteral("attendance")});
    w.auth->add(AuthLoginRequested{QStringLiteral("ana"), QStringLiteral("demo1234")});
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::SignedIn; }));
    auto* app = qobject_cast<SignedInApp*>(gate.page());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->launcher()->greeting(), QStringLiteral("Hola, Ana Torres"));
    // A `QPointer` becomes null when its object is destroyed, which lets the wait below check that
    // the session's object is gone and not merely hidden.
    QPointer<SignedInApp> session(app);

    // Signing out disposes the session's objects and returns to sign-in.
    app->launcher()->signOut();
    // Sign-out leaves the tenant stored, so the gate returns to sign-in and not to tenant entry.
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::Login && !session; }));
}

// A restored session with the lock enabled stops at the lock screen. Failed attempts must keep the
// same page object, and only a successful one opens the app.
TEST(SessionGate, ARestoredLockedSessionKeepsOneLockScreen) {
    AuthWorld w;
    SnackBarHost messages;
    messages.setOnScreen(true);
    w.repository->stored = demoSession();
    w.repository->lockEnabled = true;
    w.repository->biometricOk = false;
    SessionGate gate(w.auth, w.tenant, &messages);
    w.auth->add(AuthSessionChecked{});
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::Lock; }));
    auto* lock = qobject_cast<LockViewModel*>(gate.page());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->greeting(), QStringLiteral("Hola, Ana Torres"));

    lock->unlock();
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_EQ(messages.text(), QStringLiteral("No se pudo verificar tu identidad. Intenta de nuevo."));
    EXPECT_TRUE(messages.isError());
    // Empties the message area so that a repeated message would be noticed below.
    messages.removeAll();
    lock->unlock();
    // The prompt is counted before its answer, so the count alone would end the wait too early; no
    // running handlers means the second failure has been processed.
    ASSERT_TRUE(waitUntil([&] { return w.repository->biometricPrompts == 2 && w.auth->runningHandlers() == 0; }));
    EXPECT_FALSE(messages.showing());  // the same failure again says nothing new
    EXPECT_EQ(gate.page(), lock);

    // The fake reads this field when it answers, so the next attempt on the same lock page
    // succeeds.
    w.repository->biometricOk = true;
    lock->unlock();
    ASSERT_TRUE(waitUntil([&] { return gate.screen() == SessionGate::Screen::SignedIn; }));
}

TEST(SnackBarHost, PersistentMessagesWaitForTheUserAndTheActionRuns) {
    SnackBarHost host;
    host.setOnScreen(true);
    int copied = 0;
    Toast toast{QStringLiteral("/api/v1/x → 500")};
    toast.persistent = true;
    toast.fontSize = 12;
    // The action shows a new message from inside its own callback, so the host must cope with
    // `show` being called while an action runs. `host` and `copied` are captured by reference and
    // must outlive the toast.
    toast.action = ToastAction{QStringLiteral("Copiar"), [&] {
                                   ++copied;
                                   host.show(Toast{QStringLiteral("Error copiado al portapapeles"), {}, {},
                                                   std::chrono::milliseconds(2000)});
                               }};
    host.show(toast);
    // Waits behind the persistent message, so the text checked next is still the first one.
    host.show(Toast{QStringLiteral("later")});
    EXPECT_EQ(host.text(), QStringLiteral("/api/v1/x → 500"));
    EXPECT_EQ(host.fontSize(), 12);
    EXPECT_TRUE(host.persistent());
    host.removeAll();  // a newer failure replaces everything shown and waiting
    EXPECT_FALSE(host.showing());
    host.show(toast);
    // Pressing the action also takes the persistent message down, which leaves room for the
    // confirmation the callback shows.
    host.pressAction();
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(host.text(), QStringLiteral("Error copiado al portapapeles"));
    // The confirmation is not persistent: it goes by itself after its 2000 ms, well within the 5 s
    // limit.
    ASSERT_TRUE(waitUntil([&] { return !host.showing(); }, std::chrono::seconds(5)));
}

// The outcome of what the user just did goes in front of a message already
// up, which comes back after it; a message can be taken back by its origin
// without touching the others.
TEST(SnackBarHost, ANoticeGoesFirstAndMessagesAreTakenBackByOrigin) {
    SnackBarHost host;
    host.setOnScreen(true);
    Toast failure{QStringLiteral("/api/v1/attendance/sites/mine → 500")};
    failure.persistent = true;
    failure.origin = QStringLiteral("/api/v1/attendance/sites/mine");
    Toast offline{QStringLiteral("/api/v1/attendance/records/check-in → connectionError")};
    offline.origin = QStringLiteral("/api/v1/attendance/records/check-in");
    // The failure is shown first and stays, being persistent, so the second message is left
    // waiting behind it.
    host.show(failure);
    host.show(offline);

    // Takes back a message that is still waiting; the one on screen has another origin and stays.
    host.removeFrom(QStringLiteral("/api/v1/attendance/records/check-in"));
    Toast notice = successToast(QStringLiteral("Check-in registrado"));
    // Without this the notice would queue behind the persistent failure and not be seen until the
    // user dismissed it.
    notice.immediate = true;
    notice.displayTime = std::chrono::milliseconds(200);
    host.show(notice);
    EXPECT_EQ(host.text(), QStringLiteral("Check-in registrado"));
    EXPECT_TRUE(host.isSuccess());
    // After its 200 ms the notice gives way to the failure it displaced, which is still
    // persistent.
    ASSERT_TRUE(waitUntil([&] { return host.text() == failure.text; }, std::chrono::seconds(5)));
    EXPECT_TRUE(host.persistent());
    // With the failure dismissed the host must be empty; had the removal by origin missed the
    // waiting message, it would appear now.
    host.dismiss();
    EXPECT_FALSE(host.showing()) << "the check-in's own message was taken back";
}
