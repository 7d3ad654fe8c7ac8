// Keeping the display awake while the QR host page is shown: the inhibitor
// against a stand-in screen saver on a private session bus (this test runs
// under dbus-run-session; without a bus it checks that nothing fails).

#include "features/attendance/qr_host/presentation/ui/screen_saver_inhibitor.h"
#include "support/test_support.h"

#include <QDBusConnection>
#include <QObject>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// What the desktop's screen saver does with the two calls.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList inhibitedBy;
    QList<uint> released;

public slots:
    uint Inhibit(const QString& applicationName, const QString& reason) {
        inhibitedBy << applicationName + QStringLiteral(": ") + reason;
        return 4242;
    }
    void UnInhibit(uint cookie) { released << cookie; }
};

}  // namespace

TEST(ScreenSaverOnTheSessionBus, InhibitedWhileShownAndReleasedAfterwards) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    FakeScreenSaver saver;
    // A desktop's own screen saver holds the name outside a private bus.
    if (!bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
        GTEST_SKIP() << "the session bus has a screen saver of its own";
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                   QDBusConnection::ExportAllSlots));

    {
        ScreenSaverInhibitor inhibitor;
        inhibitor.inhibit(QStringLiteral("Vorlantix GO"), QStringLiteral("Modo QR Host"));
        ASSERT_TRUE(waitUntil([&] { return inhibitor.cookie() == 4242; }));
        EXPECT_EQ(saver.inhibitedBy, QStringList{QStringLiteral("Vorlantix GO: Modo QR Host")});
        inhibitor.release();
        ASSERT_TRUE(waitUntil([&] { return saver.released.size() == 1; }));
        EXPECT_EQ(saver.released.first(), 4242u);
    }

    // Released before the screen saver answered: the cookie is given back
    // when the answer comes.
    {
        ScreenSaverInhibitor inhibitor;
        inhibitor.inhibit(QStringLiteral("Vorlantix GO"), QStringLiteral("Modo QR Host"));
    }
    ASSERT_TRUE(waitUntil([&] { return saver.released.size() == 2; }));
    EXPECT_EQ(saver.inhibitedBy.size(), 2);

    bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

#include "screen_saver_test.moc"
