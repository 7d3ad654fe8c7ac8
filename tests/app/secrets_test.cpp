// Secrets never leave the credential store: a session with a canary
// password goes through sign-in, a check-in, a check-out queued while the
// service is away and sent later, sign-out and a restart; then standard
// output and error, the database with its WAL and journal, the settings
// file and every file under the home folder (outside the keyring's own
// files) are searched for the password, the access token and the token's
// signature.
//
// Run plainly, no Secret Service is reachable and the credential store
// falls back to memory; run with VXGO_PRIVATE_HOME=1 inside a private
// Secret Service (see CMakeLists.txt), the platform store is used.

#include "app/app_root.h"
#include "app/window_driver.h"
#include "core/async/wait_for.h"
#include "core/platform/keychain_secure_store.h"
#include "support/controlled_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>


using namespace vxgo;
using namespace vxgo::test;

#ifdef VXGO_SERVICE_BINARY

namespace {

const QString kCanary = QStringLiteral("Canary-7f3a91-Pw");

// Sends this process's standard output and error to files while it lives.
class CapturedOutput {
public:
    explicit CapturedOutput(const QString& dir) : _out(dir + QStringLiteral("/stdout.txt")), _err(dir + QStringLiteral("/stderr.txt")) {
        std::fflush(stdout);
        std::fflush(stderr);
        _savedOut = dup(1);
        _savedErr = dup(2);
        std::freopen(_out.toLocal8Bit().constData(), "w", stdout);
        std::freopen(_err.toLocal8Bit().constData(), "w", stderr);
    }
    ~CapturedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(_savedOut, 1);
        dup2(_savedErr, 2);
        close(_savedOut);
        close(_savedErr);
        // A failure inside was reported into the capture: show it.
        if (::testing::Test::HasFailure()) {
            QFile out(_out);
            if (out.open(QIODevice::ReadOnly)) std::fputs(out.readAll().right(8000).constData(), stdout);
        }
    }
    QStringList files() const { return {_out, _err}; }

private:
    QString _out, _err;
    int _savedOut = -1, _savedErr = -1;
};

// Every file under `dir`, skipping the keyring's own.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/keyrings/"))) continue;
        out << path;
    }
    return out;
}

// "file: secret" for every file holding one of the secrets.
QStringList hits(const QStringList& files, const QList<QPair<QString, QByteArray>>& secrets) {
    QStringList found;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray content = file.readAll();
        for (const auto& [name, secret] : secrets)
            if (!secret.isEmpty() && content.contains(secret)) found << path + QStringLiteral(": ") + name;
    }
    return found;
}

}  // namespace

TEST(Secrets, NeverReachAFileOrTheOutput) {
    const bool privateHome = qEnvironmentVariableIsSet("VXGO_PRIVATE_HOME");
    QTemporaryDir ownHome;
    const QString home = privateHome ? QDir::homePath() : ownHome.path();
    if (!privateHome) {
        // No Secret Service can be reached: the store falls back to memory.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
    }

    Service service({QStringLiteral("--demo-password"), kCanary});
    ASSERT_TRUE(service.started()) << service.errors().toStdString();

    // The settings come from an INI file in the home folder, as a user's would.
    const QString ini = home + QStringLiteral("/.config/vxgo.ini");
    QDir().mkpath(home + QStringLiteral("/.config"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("service_url=%1\nca_file=%2\ndata_dir=%3\nfixed_position=4.6002,-74.0802\n")
                       .arg(service.url(), service.caFile(), home + QStringLiteral("/data"))
                       .toUtf8());
    }
    const Settings settings = Settings::load({QStringLiteral("vxgo"), QStringLiteral("--config=") + ini});

    QTemporaryDir captured;
    QString token;
    bool usedMemory = false;
    {
        CapturedOutput output(captured.path());
        auto store = std::make_shared<FallbackSecureStore>(
            std::make_unique<KeychainSecureStore>(QStringLiteral("Vorlantix GO secrets test")));
        {
            AppRoot root(settings, store);
            ASSERT_TRUE(root.start());
            WindowDriver w(root.window());
            ASSERT_TRUE(w.waitFor("tenantEntryPage"));
            w.type("accessIdField", QStringLiteral("brisano"));
            w.press("continueButton");
            ASSERT_TRUE(w.waitFor("loginPage"));
            w.type("usernameField", QStringLiteral("ana"));
            w.type("passwordField", kCanary);
            w.press("signInButton");
            ASSERT_TRUE(w.waitFor("appLauncherPage"));
            token = vxgo::waitFor(store->read(QStringLiteral("access_token"))).value_or(QString());
            ASSERT_FALSE(token.isEmpty());

            // A check-in sent at once, a check-out queued while the service
            // is away and sent by "Sincronizar".
            w.press("appCard_attendance");
            ASSERT_TRUE(w.waitFor("attendanceHomePage"));
            w.press("newCheckInButton");
            ASSERT_TRUE(w.waitFor("siteListPage"));
            ASSERT_TRUE(w.waitForText("siteName", QStringLiteral("Bodega Central")));
            w.press("siteCard");
            ASSERT_TRUE(w.waitFor("checkInPage"));
            ASSERT_TRUE(w.waitFor("pointSelector"));
            w.press("checkInButton");
            ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-in registrado"), std::chrono::seconds(30)));
            service.offline(true);
            ASSERT_TRUE(w.waitFor("checkOutButton"));
            w.press("checkOutButton");
            ASSERT_TRUE(w.waitForText("snackBarText", QStringLiteral("Check-out registrado"), std::chrono::seconds(30)));
            w.key(Qt::Key_Escape);
            ASSERT_TRUE(w.waitFor("siteListPage"));
            w.key(Qt::Key_Escape);
            ASSERT_TRUE(w.waitFor("attendanceHomePage"));
            ASSERT_TRUE(w.waitFor("syncButton"));
            service.offline(false);
            w.press("syncButton");
            ASSERT_TRUE(w.waitGone("syncButton", std::chrono::seconds(30)));

            w.press("signOutButton");
            ASSERT_TRUE(w.waitFor("loginPage"));
        }
        // A restart on the same data and store.
        {
            AppRoot root(settings, store);
            ASSERT_TRUE(root.start());
            WindowDriver w(root.window());
            // Signed out: the first screen asks for the tenant or the sign-in.
            ASSERT_TRUE(waitUntil([&] { return w.find("tenantEntryPage") || w.find("loginPage"); },
                                  std::chrono::seconds(20)));
            EXPECT_EQ(w.find("appLauncherPage"), nullptr);
        }
        usedMemory = store->usesMemory();
    }
    EXPECT_EQ(usedMemory, !privateHome) << "the store in use is not the one this run is for";

    // The output was captured: the log of the sign-in request is there.
    QFile err(captured.path() + QStringLiteral("/stderr.txt")), out(captured.path() + QStringLiteral("/stdout.txt"));
    ASSERT_TRUE(err.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    EXPECT_TRUE((err.readAll() + out.readAll()).contains("auth/login")) << "nothing of the run was captured";

    const QString signature = token.section(QLatin1Char('.'), 2);
    ASSERT_GT(signature.size(), 16);
    QStringList files = captured.isValid() ? filesUnder(captured.path()) : QStringList();
    files += filesUnder(home);
    files += filesUnder(settings.dataDir.value_or(home + QStringLiteral("/data")));
    files.removeDuplicates();
    ASSERT_TRUE(files.contains(ini));
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString& f) { return f.endsWith(QStringLiteral(".sqlite")); }))
        << "the database was not found";
    const QStringList found = hits(files, {{QStringLiteral("password"), kCanary.toUtf8()},
                                           {QStringLiteral("access token"), token.toUtf8()},
                                           {QStringLiteral("token signature"), signature.toUtf8()}});
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

#else

// Built without the reference service: said as a skip, not passed in silence.
TEST(Secrets, NeverReachAFileOrTheOutput) { GTEST_SKIP() << "built without the reference service"; }

#endif
