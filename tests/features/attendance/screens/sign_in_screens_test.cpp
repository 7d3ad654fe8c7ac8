// The sign-in pages as a screen reader finds them: every control named and
// every text that is shown also read out.

#include "app/ui_fakes.h"
#include "screens_fakes.h"
#include "features/auth/presentation/lock_view_model.h"
#include "features/auth/presentation/login_view_model.h"
#include "features/auth/presentation/tenant_entry_view_model.h"
#include "support/accessibility_check.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

struct SignInPages : ::testing::Test {
    AuthWorld world;
    // Declared before viewModel and so destroyed after it: the login and lock view models are
    // given its address.
    FakeMessages messages;
    std::unique_ptr<QObject> viewModel;
    std::unique_ptr<QQmlApplicationEngine> engine;

    // Puts the page of the given QML type into a small window over the current viewModel, which
    // has to be set first. Returns null when the QML does not load, which the tests check before
    // they use the window.
    QQuickWindow* show(const char* page) {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->setInitialProperties({{"vm", QVariant::fromValue(viewModel.get())}});
        // With "LoginPage" the %1 line becomes LoginPage { anchors.fill: parent; viewModel: win.vm
        // }. The required vm is filled from the initial properties, so these are set before the
        // load.
        engine->loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import Vxgo.Auth
ApplicationWindow {
    id: win
    required property QtObject vm
    // The pages take their font from the window, as in the program.
    font.family: "Inter"
    width: 400; height: 760; visible: true
    %1 { anchors.fill: parent; viewModel: win.vm }
}
)").arg(QString::fromLatin1(page)).toUtf8());
        if (engine->rootObjects().isEmpty()) return nullptr;
        return qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }
    void expectReadable(QQuickWindow* window, const QStringList& texts) {
        // The condition is never true, so this spends the full 200 ms before the page is
        // inspected.
        waitUntil([] { return false; }, std::chrono::milliseconds(200));
        const QStringList problems = accessibilityProblems(window);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        const QStringList found = accessibleTexts(window);
        // Each missing text is reported by itself. An empty list leaves only the check for
        // problems above.
        for (const auto& t : texts) EXPECT_TRUE(found.contains(t)) << t.toStdString() << " not read out";
    }
    void TearDown() override {
        // The window goes first, because its page is still bound to the view model.
        engine.reset();
        viewModel.reset();
    }
};

}  // namespace

TEST_F(SignInPages, EveryControlIsNamedAndEveryTextReadOut) {
    viewModel = std::make_unique<TenantEntryViewModel>(world.tenant);
    auto* window = show("TenantEntryPage");
    ASSERT_NE(window, nullptr);
    expectReadable(window, {});

    // Same order as in TearDown: the old window is gone before the assignment below deletes its
    // view model.
    engine.reset();
    viewModel = std::make_unique<LoginViewModel>(world.auth, world.tenant, &messages);
    window = show("LoginPage");
    ASSERT_NE(window, nullptr);
    // The password field is labelled (through its description, see the check).
    expectReadable(window, {QStringLiteral("Usuario"), QStringLiteral("Contraseña"), QStringLiteral("Iniciar sesión")});

    engine.reset();
    viewModel = std::make_unique<LockViewModel>(world.auth, QStringLiteral("Ana Torres"), &messages);
    window = show("LockScreen");
    ASSERT_NE(window, nullptr);
    expectReadable(window, {QStringLiteral("Hola, Ana Torres")});
}
