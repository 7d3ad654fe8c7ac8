// The real window against the reference service with Orca listening (run
// by tests/support/with-screen-reader.sh): the sign-in errors and a
// check-in notice are spoken the moment they appear, from the keyboard
// alone. Elsewhere (offscreen, or without Orca) it skips and says why.

#include "app/app_root.h"
#include "app/window_driver.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/controlled_service.h"
#include "support/screen_reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vxgo;
using namespace vxgo::test;

namespace {

void typeKeys(const WindowDriver& w, const QString& text) {
    for (const QChar c : text) QTest::keyClick(w.window(), c.toLatin1());
}

bool waitForFocus(const WindowDriver& w, const char* name) {
    return waitUntil([&] { return w.focusName() == QLatin1String(name); }, std::chrono::seconds(30));
}

// What was said since `from`, for a failure's message.
std::string saidSince(qsizetype from) {
    return ScreenReader::spoken().mid(from).join(QStringLiteral(" | ")).toStdString();
}

}  // namespace

TEST(ScreenReader, SignInErrorsAndTheCheckInNoticeAreSpokenAsTheyAppear) {
    if (const QString why = ScreenReader::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
#ifndef VXGO_SERVICE_BINARY
    GTEST_SKIP() << "built without the reference service";
#else
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler inFlightAtExit;  // a sync pass may still wait for the service at the end
#endif
    Service service;
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.filePath(QStringLiteral("db"));
    settings.fixedPosition = GeoPosition{4.6002, -74.0802};  // inside Bodega Central
    AppRoot root(settings, std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    WindowDriver w(root.window());
    ASSERT_TRUE(ScreenReader::activate(root.window()));

    // An access ID the service does not know.
    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    ASSERT_TRUE(waitForFocus(w, "accessIdField"));
    ASSERT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("ID de acceso Vorlantix")))
        << "the focused field was never spoken: " << saidSince(0);
    qsizetype from = ScreenReader::spoken().size();
    typeKeys(w, QStringLiteral("nadie"));
    w.key(Qt::Key_Return);
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo"), from))
        << saidSince(from);

    w.tab(true);
    ASSERT_EQ(w.focusName().toStdString(), std::string("accessIdField"));
    w.key(Qt::Key_A, Qt::ControlModifier);
    typeKeys(w, QStringLiteral("brisano"));
    w.key(Qt::Key_Return);

    // A wrong password.
    ASSERT_TRUE(w.waitFor("loginPage"));
    ASSERT_TRUE(waitForFocus(w, "usernameField"));
    typeKeys(w, QStringLiteral("ana"));
    w.tab();
    typeKeys(w, QStringLiteral("wrong"));
    from = ScreenReader::spoken().size();
    w.key(Qt::Key_Return);
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("Usuario o contraseña incorrectos"), from)) << saidSince(from);

    ASSERT_TRUE(w.tabTo(QStringLiteral("passwordField"), true));
    w.key(Qt::Key_A, Qt::ControlModifier);
    typeKeys(w, QStringLiteral("demo1234"));
    w.key(Qt::Key_Return);

    // A check-in: its notice.
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("appCard_attendance")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(w.waitFor("newCheckInButton"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("newCheckInButton")));
    w.key(Qt::Key_Space);
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitForText("siteName", QStringLiteral("Bodega Central")));
    ASSERT_TRUE(w.tabTo(QStringLiteral("siteCard")));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("checkInPage"));
    ASSERT_TRUE(w.waitFor("pointSelector"));
    ASSERT_TRUE(w.tabTo(QStringLiteral("pointSelector")));
    w.key(Qt::Key_Down);
    ASSERT_TRUE(w.tabTo(QStringLiteral("checkInButton")));
    from = ScreenReader::spoken().size();
    w.key(Qt::Key_Space);
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("Check-in registrado"), from)) << saidSince(from);
#endif
}
