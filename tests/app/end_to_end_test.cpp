// The whole window against the reference service: tenant entry, sign-in
// with a wrong and a right password, the launcher, sign-out.

#include "app/app_root.h"
#include "core/platform/in_memory_secure_store.h"
#include "support/reference_service.h"
#include "support/test_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

class Window {
public:
    explicit Window(QQuickWindow* w) : _w(w) {}

    // The visible item with this object name, if any, searched through the
    // visual tree (pages loaded by loaders and stack views are not QObject
    // children of the window's content).
    QObject* find(const char* name) const { return _find(_w->contentItem(), QString::fromLatin1(name)); }
    bool waitFor(const char* name) const {
        return waitUntil([&] { return find(name) != nullptr; }, std::chrono::seconds(20));
    }
    QString text(const char* name) const {
        auto* o = find(name);
        return o ? o->property("text").toString() : QString();
    }
    void type(const char* field, const QString& text) const {
        auto* column = find(field);
        ASSERT_NE(column, nullptr) << field;
        auto* input = column->property("field").value<QObject*>();
        ASSERT_NE(input, nullptr) << field;
        input->setProperty("text", text);
    }
    // With VXGO_SCREENSHOTS set, keeps a picture of each step for people to look at.
    void snapshot(const char* step) const {
        const QString dir = qEnvironmentVariable("VXGO_SCREENSHOTS");
        if (dir.isEmpty()) return;
        waitUntil([] { return false; }, std::chrono::milliseconds(300));  // let images and layout settle
        _w->grabWindow().save(dir + QLatin1Char('/') + QLatin1String(step) + QStringLiteral(".png"));
    }
    void click(const char* button) const {
        auto* b = find(button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->property("enabled").toBool()) << button;
        QMetaObject::invokeMethod(b, "clicked");
    }

private:
    static QObject* _find(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = _find(child, name)) return found;
        return nullptr;
    }

    QQuickWindow* _w;
};

}  // namespace

TEST(EndToEnd, TenantEntrySignInLauncherAndSignOut) {
#ifndef VXGO_SERVICE_BINARY
    GTEST_SKIP() << "built without the reference service";
#else
    ReferenceService service(QStringLiteral(VXGO_SERVICE_BINARY));
    ASSERT_TRUE(service.started()) << service.errors().toStdString();
    QTemporaryDir data;
    Settings settings;
    settings.serviceUrl = QUrl(service.url());
    settings.caFile = service.caFile();
    settings.dataDir = data.path();

    AppRoot root(settings, std::make_shared<InMemorySecureStore>());
    ASSERT_TRUE(root.start());
    Window w(root.window());

    ASSERT_TRUE(w.waitFor("tenantEntryPage"));
    w.snapshot("1-tenant-entry");
    w.type("accessIdField", QStringLiteral(" Brisano "));
    w.click("continueButton");

    // The sign-in page with the tenant's logo (fetched over HTTPS with the
    // service's own CA) and name.
    ASSERT_TRUE(w.waitFor("loginPage"));
    ASSERT_TRUE(waitUntil([&] { return w.text("tenantCaption") == QStringLiteral("Brisano Instalaciones"); },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(w.waitFor("tenantLogoImage"));
    w.snapshot("2-sign-in");

    w.type("usernameField", QStringLiteral("ana"));
    w.type("passwordField", QStringLiteral("wrong"));
    w.click("signInButton");
    ASSERT_TRUE(waitUntil([&] { return w.text("loginErrorText") == QStringLiteral("Usuario o contraseña incorrectos"); },
                          std::chrono::seconds(20)));
    w.snapshot("3-sign-in-error");

    w.type("usernameField", QStringLiteral("ana"));
    w.type("passwordField", QStringLiteral("demo1234"));
    w.click("signInButton");
    ASSERT_TRUE(w.waitFor("appLauncherPage"));
    EXPECT_EQ(w.text("greeting"), QStringLiteral("Hola, Ana Torres"));
    EXPECT_TRUE(w.waitFor("appCard_attendance"));
    EXPECT_TRUE(w.waitFor("comingSoonBadge"));
    w.snapshot("4-launcher");

    w.click("signOutButton");
    ASSERT_TRUE(w.waitFor("loginPage"));
#endif
}
