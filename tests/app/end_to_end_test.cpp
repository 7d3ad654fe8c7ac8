// The whole window against the reference service: tenant entry, sign-in
// with a wrong and a right password, the launcher, sign-out.

#include "app/app_root.h"
#include "app/screenshot_keeper.h"
#include "app/signed_in_app.h"
#include "app/window_driver.h"
#include "core/navigation/page_navigator.h"
#include "core/platform/in_memory_secure_store.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/presentation/ui/site_list_view_model.h"
#include "features/attendance/presentation/ui/unsent_entries_view_model.h"
#include "support/accessibility_check.h"
#include "support/reference_service.h"
#include "support/test_support.h"

#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Every control named, every text read out, and the texts given present.
void expectReadable(WindowDriver& w, const QStringList& texts) {
    waitUntil([] { return false; }, std::chrono::milliseconds(200));  // let layout settle
    const QStringList problems = accessibilityProblems(w.window());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    const QStringList found = accessibleTexts(w.window());
    for (const auto& t : texts)
        EXPECT_TRUE(found.contains(t)) << t.toStdString() << " not read out in: " << found.join(QStringLiteral(" | ")).toStdString();
}

#ifdef VXGO_SERVICE_BINARY
// The program's settings for the reference service, with its data in `data`.
Settings settingsFor(const ReferenceService& service, const QTemporaryDir& data) {
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.path();
    return settings;
}
#endif

}  // namespace

TEST(EndToEnd, TenantEntrySignInLauncherAndSignOut) {
#ifndef VXGO_SERVICE_BINARY
    GTEST_SKIP() << "built without the reference service";
#else
    ReferenceService service(QStringLiteral(VXGO_SERVICE_BINARY));
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    const Settings settings = settingsFor(service, data);

    AppRoot root(settings, std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());

    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    expectReadable(w, {QStringLiteral("Powered by Vorlantix")});
    w.snapshot("1-tenant-entry");
    w.type("accessIdField", QStringLiteral(" Brisano "));
    w.press("continueButton");

    // The sign-in page with the tenant's logo (fetched over HTTPS with the
    // service's own CA) and name.
    ASSERT_TRUE(w.waitFor("loginPage"));
    ASSERT_TRUE(waitUntil([&] { return w.text("tenantCaption") == QStringLiteral("Brisano Instalaciones"); },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(w.waitFor("tenantLogoImage"));
    expectReadable(w, {QStringLiteral("Brisano Instalaciones"), QStringLiteral("Iniciar sesión")});
    w.snapshot("2-sign-in");

    w.type("usernameField", QStringLiteral("ana"));
    w.type("passwordField", QStringLiteral("wrong"));
    w.press("signInButton");
    ASSERT_TRUE(waitUntil([&] { return w.text("loginErrorText") == QStringLiteral("Usuario o contraseña incorrectos"); },
                          std::chrono::seconds(20)));
    expectReadable(w, {QStringLiteral("Usuario o contraseña incorrectos")});
    w.snapshot("3-sign-in-error");

    w.type("usernameField", QStringLiteral("ana"));
    w.type("passwordField", QStringLiteral("demo1234"));

    // The screenshot setting never keeps a picture of the password in
    // clear, and what it keeps is readable by its owner only.
    {
        const QString shot = data.filePath(QStringLiteral("window.png"));
        ScreenshotKeeper keeper(root.window(), shot);
        w.press("togglePasswordButton");
        ASSERT_TRUE(waitUntil([&] { return w.find("passwordField")->property("secretShown").toBool(); }));
        EXPECT_FALSE(keeper.saveNow());
        EXPECT_FALSE(QFile::exists(shot));
        w.press("togglePasswordButton");
        ASSERT_TRUE(waitUntil([&] { return keeper.saveNow(); }));
        const auto permissions = QFile::permissions(shot);
        EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner));
        EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteOther));
    }

    w.press("signInButton");
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    EXPECT_EQ(w.text("greeting"), QStringLiteral("Hola, Ana Torres"));
    EXPECT_TRUE(w.waitFor("appCard_attendance"));
    EXPECT_TRUE(w.waitFor("comingSoonBadge"));
    expectReadable(w, {QStringLiteral("Hola, Ana Torres"), QStringLiteral("Attendance"),
                       QStringLiteral("Visor de Órdenes, Próximamente"), QStringLiteral("Cerrar sesión"),
                       QStringLiteral("Powered by Vorlantix")});
    w.snapshot("4-launcher");

    w.press("signOutButton");
    ASSERT_TRUE(w.waitFor("loginPage"));
#endif
}

// The next start with the stored session: the launcher is the first screen,
// and the session's first loads and sync pass begin once it is drawn.
TEST(EndToEnd, ARestoredSessionStartsOnTheLauncherAndBeginsItsWorkOnceItIsDrawn) {
#ifndef VXGO_SERVICE_BINARY
    GTEST_SKIP() << "built without the reference service";
#else
    ReferenceService service(QStringLiteral(VXGO_SERVICE_BINARY));
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    const Settings settings = settingsFor(service, data);
    auto store = std::make_shared<InMemorySecureStore>();
    {
        AppRoot root(settings, store);
        ASSERT_TRUE(root.start());
        ASSERT_TRUE(WindowDriver(root.window()).signIn(QStringLiteral("brisano"), QStringLiteral("ana"),
                                                       QStringLiteral("demo1234")));
    }

    AppRoot root(settings, store);
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    ASSERT_NE(root.signedInApp(), nullptr);
    // Well before the five-second fallback: the first drawn frame starts it.
    ASSERT_TRUE(waitUntil([&] { return root.signedInApp()->syncEngine()->passesStarted() >= 1; },
                          std::chrono::seconds(3)));
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    // The home's first reads end before the window closes: one still on its
    // way at the close is sometimes left waiting, and the leak check then
    // fails a test that passed.
    ASSERT_TRUE(waitUntil([&] {
        return (w.find("historyList") || w.find("emptyHistory")) && !root.signedInApp()->syncEngine()->isRunning();
    }));
#endif
}

// Pages are built a little per frame and pushed once whole: pages asked for
// in a row still stack in the order asked, and a page still being built when
// the session closes every page never shows, its view model freed with it.
TEST(EndToEnd, PagesAskedInARowStackInOrderAndOneBuildingWhenPagesCloseNeverShows) {
#ifndef VXGO_SERVICE_BINARY
    GTEST_SKIP() << "built without the reference service";
#else
    ReferenceService service(QStringLiteral(VXGO_SERVICE_BINARY));
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    AppRoot root(settingsFor(service, data), std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());
    ASSERT_TRUE(w.signIn(QStringLiteral("brisano"), QStringLiteral("ana"), QStringLiteral("demo1234")));
    w.press("appCard_attendance");
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    const auto screens = root.signedInApp()->attendance();
    ASSERT_NE(screens, nullptr);

    screens->navigator->push(new SiteListViewModel(screens));
    screens->navigator->push(new UnsentEntriesViewModel(screens));
    ASSERT_TRUE(w.waitFor("unsentEntriesPage"));
    // The gate's screen, the home, the sites, the unsent entries.
    EXPECT_EQ(w.find("navigator")->property("depth").toInt(), 4);
    ASSERT_TRUE(waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); }));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.waitFor("siteListPage"));

    // Asked for, and every page closed in the same turn of the event loop.
    QPointer<QObject> late = new UnsentEntriesViewModel(screens);
    screens->navigator->push(late);
    QObject* gate = root.window()->property("gate").value<QObject*>();
    ASSERT_NE(gate, nullptr);
    QMetaObject::invokeMethod(gate, "closePagesRequested", Qt::DirectConnection);
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    EXPECT_TRUE(waitUntil([&] { return late.isNull(); }));
    EXPECT_FALSE(waitUntil([&] { return w.find("unsentEntriesPage") != nullptr; }, std::chrono::milliseconds(500)));
    EXPECT_EQ(w.find("navigator")->property("depth").toInt(), 1);
#endif
}
