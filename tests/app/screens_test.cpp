// Screens that the end-to-end run does not reach, rendered offscreen with
// real QML over fake state machines: the lock screen, the settings sheet and
// the update banner.

#include "app/session_gate.h"
#include "app/components/snack_bar_host.h"
#include "app/update_banner_view_model.h"
#include "features/auth/presentation/login_view_model.h"
#include "core/platform/connectivity.h"
#include "core/update/update_bridge.h"
#include "support/test_support.h"
#include "app/ui_fakes.h"
#include "app/window_driver.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Types a text key by key into the window's focused item.
void typeKeys(QWindow* window, const QString& text) {
    // QTest delivers each key to the window, which passes it to whichever item has the focus, so a
    // test must wait for the focus first. toLatin1() gives 0 for a character outside Latin-1, so
    // the text has to stay within it.
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}


// Searches depth first and returns the first match. A hidden item ends the search of its whole
// branch, so a non-null result also means the item is visible, and null can mean either hidden or
// absent.
QObject* findItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// Each test first puts the fakes in the state it needs, then calls open(), and only then uses
// find(), waitFor(), text() or snapshot(), which all go through the engine that open() creates.
struct Screens : ::testing::Test {
    AuthWorld world;
    std::shared_ptr<SnackBarHost> messages = std::make_shared<SnackBarHost>();
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    // Shares the connectivity fake with the fixture, so a test can change the connection after the
    // cubit has been built.
    std::shared_ptr<UpdateCubit> cubit = UpdateCubit::create<UpdateCubit>(connectivity, createUpdateBridge());
    std::unique_ptr<SessionGate> gate;
    std::unique_ptr<UpdateBannerViewModel> banner = std::make_unique<UpdateBannerViewModel>(cubit);
    std::unique_ptr<QQmlApplicationEngine> engine;

    // Builds the gate over the fakes and loads the real Main.qml. The result is null when the QML
    // yields no root window, which is why the tests assert on it before going on.
    QQuickWindow* open() {
        gate = std::make_unique<SessionGate>(world.auth, world.tenant, messages.get());
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Initial properties reach only root objects created afterwards, so they are set before
        // load(). They are raw pointers: the fixture keeps the ownership, and the objects must
        // outlive the engine.
        engine->setInitialProperties({{"gate", QVariant::fromValue(gate.get())},
                                      {"messages", QVariant::fromValue(messages.get())},
                                      {"updateBanner", QVariant::fromValue(banner.get())}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vxgo/qml/Main.qml")));
        return engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }
    QObject* find(const char* name) const {
        auto* w = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        // Popups (the settings sheet) live in the window's overlay.
        return findItem(w->contentItem()->parentItem() ? w->contentItem()->parentItem() : w->contentItem(),
                        QString::fromLatin1(name));
    }
    // Searches afresh on each poll, so an item that is created or shown later is still found.
    bool waitFor(const char* name) const {
        return waitUntil([&] { return find(name) != nullptr; });
    }
    // A missing item reads as an empty string, so a comparison with the expected text fails
    // instead of dereferencing null.
    QString text(const char* name) const {
        auto* o = find(name);
        return o ? o->property("text").toString() : QString();
    }
    void snapshot(const char* step) const {
        const QString dir = qEnvironmentVariable("VXGO_SCREENSHOTS");
        if (dir.isEmpty()) return;
        // The condition is never true, so this waits out the whole 400 ms and gives the window
        // time to settle before it is grabbed.
        waitUntil([] { return false; }, std::chrono::milliseconds(400));
        auto* w = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        w->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png"));
    }
    void TearDown() override {
        // The engine goes first because its QML objects hold raw pointers to the gate, the
        // messages and the banner. The gate follows, before the auth object it was built with is
        // closed.
        engine.reset();
        gate.reset();
        cubit->close();
        world.auth->close();
    }
};

}  // namespace

TEST_F(Screens, LockScreenPromptsOnceByItselfAndShowsAFailedUnlockInRed) {
    world.repository->stored = demoSession();
    world.repository->lockEnabled = true;
    // The refusal is set before the window opens, because the prompt comes without any action from
    // the test.
    world.repository->biometricOk = false;
    world.auth->add(AuthSessionChecked{});
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitFor("lockScreen"));
    EXPECT_EQ(text("lockGreeting"), QStringLiteral("Hola, Ana Torres"));
    // The prompt opened without a tap, and its failure is shown in red.
    ASSERT_TRUE(waitUntil([&] { return messages->showing(); }));
    EXPECT_EQ(world.repository->biometricPrompts, 1);
    EXPECT_EQ(text("snackBarText"), QStringLiteral("No se pudo verificar tu identidad. Intenta de nuevo."));
    EXPECT_TRUE(messages->isError());
    snapshot("5-lock-screen");

    // Emits the button's signal directly, so no pointer position or focus is involved.
    QMetaObject::invokeMethod(find("usePasswordButton"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return gate->screen() != SessionGate::Screen::Lock; }));
    // Still 1: leaving by password did not raise a second prompt.
    EXPECT_EQ(world.repository->biometricPrompts, 1);
}

// The lock screen from the keyboard: the failed prompt's message takes the
// focus to be spoken; once it has gone, Tab goes round "Desbloquear" and
// "Usar contraseña" both ways, and Space on "Desbloquear" prompts again.
TEST_F(Screens, LockScreenFromTheKeyboard) {
    world.repository->stored = demoSession();
    world.repository->lockEnabled = true;
    world.repository->biometricOk = false;
    world.auth->add(AuthSessionChecked{});
    auto* window = open();
    ASSERT_NE(window, nullptr);
    WindowDriver w(window);
    ASSERT_TRUE(waitFor("lockScreen"));
    ASSERT_TRUE(waitUntil([&] { return w.focusName() == QLatin1String("snackBarMessage"); }))
        << w.focusName().toStdString();
    // While the message is shown it holds the focus, so the Tab order is checked only after it has
    // gone.
    ASSERT_TRUE(w.waitGone("snackBarMessage", std::chrono::seconds(20)));
    ASSERT_TRUE(w.tabTo(QStringLiteral("unlockButton")));
    // The cycle is listed from the stop after the current one and ends back on it. With two stops,
    // both directions therefore give the same list.
    EXPECT_EQ(w.tabCycle().join(QStringLiteral(", ")).toStdString(), "usePasswordButton, unlockButton");
    EXPECT_EQ(w.tabCycle(true).join(QStringLiteral(", ")).toStdString(), "usePasswordButton, unlockButton");

    // Changed only after the automatic prompt has failed, so that one counts as the first and the
    // one from Space as the second, which succeeds.
    world.repository->biometricOk = true;
    w.key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return gate->screen() != SessionGate::Screen::Lock; }));
    EXPECT_EQ(world.repository->biometricPrompts, 2);
}

TEST_F(Screens, SettingsSheetOpensFromTheSignInPageWithTheStoredSlug) {
    // With a slug stored beforehand, the gate opens on the sign-in page; the tests that store none
    // start at the tenant entry page.
    run(world.tenant->saveSlug(QStringLiteral("brisano")));
    world.auth->add(AuthSessionChecked{});
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitFor("loginPage"));
    auto* login = qobject_cast<LoginViewModel*>(gate->page());
    ASSERT_NE(login, nullptr);
    // The slug reaches the view model some time after the page appears, so the sheet is opened
    // only once it is there.
    ASSERT_TRUE(waitUntil([&] { return login->slug() == QStringLiteral("brisano"); }));
    QMetaObject::invokeMethod(find("settingsButton"), "clicked");
    ASSERT_TRUE(waitFor("settingsSlugField"));
    // The named item is a wrapper; its "field" property holds the inner item that carries the
    // text.
    auto* field = find("settingsSlugField")->property("field").value<QObject*>();
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("brisano"); }));
    snapshot("6-settings-sheet");
}

TEST_F(Screens, UpdateBannerTakesNoSpaceWhileIdleAndExplainsABlockedUpdate) {
    world.auth->add(AuthSessionChecked{});
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitFor("tenantEntryPage"));
    EXPECT_EQ(find("updateBanner"), nullptr);

    // The connection is dropped before the update is requested, so the request meets the blocked
    // case.
    connectivity->set({ConnectionKind::None});
    cubit->applyUpdate();
    ASSERT_TRUE(waitFor("updateBanner"));
    EXPECT_EQ(text("updateBannerText"), QStringLiteral("Conéctate a internet para actualizar de forma segura."));
    EXPECT_EQ(text("updateBannerAction"), QStringLiteral("Reintentar"));
    snapshot("7-update-blocked");

    // Spoken as it appears: the message takes the focus, named with its
    // text; Tab goes on to its action.
    WindowDriver w(qobject_cast<QQuickWindow*>(engine->rootObjects().first()));
    ASSERT_TRUE(waitUntil([&] { return w.focusName() == QLatin1String("updateBannerAlert"); }))
        << w.focusName().toStdString();
    EXPECT_EQ(w.window()->activeFocusItem()->property("text").toString(),
              QStringLiteral("Conéctate a internet para actualizar de forma segura."));
    EXPECT_TRUE(w.tabTo(QStringLiteral("updateBannerAction")));
}

// A new user types at once: the access ID field and then the user name take
// the keyboard when their page opens, Tab goes on to the password, and Enter
// in the last field submits. Key events only.
TEST_F(Screens, EachFormTakesTheKeyboardWhenItOpensAndEnterSubmits) {
    world.auth->add(AuthSessionChecked{});
    auto* window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor("tenantEntryPage"));
    auto* accessId = find("accessIdField")->property("field").value<QQuickItem*>();
    // Keys typed before the field has the focus would go elsewhere, so the test waits for it
    // without clicking.
    ASSERT_TRUE(waitUntil([&] { return accessId->hasActiveFocus(); }));
    typeKeys(window, QStringLiteral("brisano"));
    EXPECT_EQ(accessId->property("text").toString(), QStringLiteral("brisano"));
    QTest::keyClick(window, Qt::Key_Return);

    ASSERT_TRUE(waitFor("loginPage"));
    auto* username = find("usernameField")->property("field").value<QQuickItem*>();
    ASSERT_TRUE(waitUntil([&] { return username->hasActiveFocus(); }));
    typeKeys(window, QStringLiteral("ana"));
    QTest::keyClick(window, Qt::Key_Tab);
    typeKeys(window, QStringLiteral("secreta"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !world.repository->logins.isEmpty(); }));
    // Comparing the whole list also proves that Enter submitted once, and that Tab moved the
    // typing from the user name to the password.
    EXPECT_EQ(world.repository->logins, QStringList{QStringLiteral("ana|secreta")});
}
