// The real window against the reference service with Orca listening (run
// by tests/support/with-screen-reader.sh): the sign-in errors and a
// check-in notice are spoken the moment they appear, from the keyboard
// alone. Elsewhere (offscreen, or without Orca) it skips and says why.

#include "app/app_root.h"
#include "app/window_driver.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/controlled_service.h"
#include "support/screen_reader.h"

#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Keys go straight to the window. Typed on a display, Qt would first hand
// each one to the accessibility bus for Orca to claim, and Orca, busy
// asking the window about what it is to speak, answers late: the keys
// would come minutes after the speech they are to cause. What Orca says
// comes from the focus and the window's accessibility events either way.
void press(const WindowDriver& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(w.window(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(w.window(), &up);
}

void tab(const WindowDriver& w, bool backwards = false) {
    if (backwards) press(w, Qt::Key_Backtab, Qt::ShiftModifier);
    else press(w, Qt::Key_Tab);
}

// Replaces the focused field's text, key by key.
void typeInto(const WindowDriver& w, const char* field, const QString& text) {
    press(w, Qt::Key_A, Qt::ControlModifier);
    press(w, Qt::Key_Delete);
    for (const QChar c : text) {
        const char ascii = c.toLatin1();
        const int key = ascii >= 'a' && ascii <= 'z' ? Qt::Key_A + (ascii - 'a') : ascii;
        press(w, key, Qt::NoModifier, QString(c));
    }
    EXPECT_EQ(w.find(field) ? w.find(field)->property("text").toString().toStdString() : std::string(),
              text.toStdString());
}

bool tabTo(const WindowDriver& w, const char* name, bool backwards = false) {
    for (int i = 0; i < 30 && w.focusName() != QLatin1String(name); ++i) tab(w, backwards);
    return w.focusName() == QLatin1String(name);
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
    typeInto(w, "accessIdField", QStringLiteral("nadie"));
    press(w, Qt::Key_Return);
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("Este ID de acceso no está registrado en Vorlantix, verifícalo"), from))
        << saidSince(from);

    ASSERT_TRUE(waitForFocus(w, "fieldErrorAlert"));
    ASSERT_TRUE(tabTo(w, "accessIdField", true));
    typeInto(w, "accessIdField", QStringLiteral("brisano"));
    press(w, Qt::Key_Return);

    // A wrong password.
    ASSERT_TRUE(w.waitFor("loginPage"));
    ASSERT_TRUE(waitForFocus(w, "usernameField"));
    typeInto(w, "usernameField", QStringLiteral("ana"));
    ASSERT_TRUE(tabTo(w, "passwordField"));
    typeInto(w, "passwordField", QStringLiteral("wrong"));
    from = ScreenReader::spoken().size();
    press(w, Qt::Key_Return);
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("Usuario o contraseña incorrectos"), from)) << saidSince(from);

    // (The page after a refused sign-in is a new one, with empty fields.)
    ASSERT_TRUE(waitForFocus(w, "loginErrorAlert"));
    ASSERT_TRUE(tabTo(w, "usernameField", true));
    typeInto(w, "usernameField", QStringLiteral("ana"));
    ASSERT_TRUE(tabTo(w, "passwordField"));
    typeInto(w, "passwordField", QStringLiteral("demo1234"));
    press(w, Qt::Key_Return);

    // A check-in: its notice.
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    ASSERT_TRUE(tabTo(w, "appCard_attendance"));
    press(w, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(w.waitFor("attendanceHomePage"));
    ASSERT_TRUE(w.waitFor("newCheckInButton"));
    ASSERT_TRUE(waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); }));
    ASSERT_TRUE(tabTo(w, "newCheckInButton"));
    press(w, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(w.waitFor("siteListPage"));
    ASSERT_TRUE(w.waitForText("siteName", QStringLiteral("Bodega Central")));
    ASSERT_TRUE(waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); }));
    ASSERT_TRUE(tabTo(w, "siteCard"));
    press(w, Qt::Key_Return);
    ASSERT_TRUE(w.waitFor("checkInPage"));
    ASSERT_TRUE(w.waitFor("pointSelector"));
    ASSERT_TRUE(waitUntil([&] { return !w.find("navigator")->property("busy").toBool(); }));
    ASSERT_TRUE(tabTo(w, "pointSelector"));
    press(w, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return w.find("pointSelector")->property("currentIndex").toInt() >= 0; }));
    from = ScreenReader::spoken().size();
    ASSERT_TRUE(tabTo(w, "checkInButton"));
    // Orca runs behind the window, asking it about every change it hears
    // of (pages being built send thousands): once it has caught up and
    // spoken the button, the notice is spoken while it is still shown.
    ASSERT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("CHECK-IN push button"), from, std::chrono::minutes(5)))
        << saidSince(from);
    from = ScreenReader::spoken().size();
    press(w, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(ScreenReader::waitForSpeech(QStringLiteral("Check-in registrado"), from, std::chrono::minutes(2)))
        << saidSince(from);
#endif
}
