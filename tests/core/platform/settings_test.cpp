#include "core/platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace vxgo;

namespace {

struct Env {
    QTemporaryDir dir;
    QProcessEnvironment env;
    Env() { env.insert(QStringLiteral("VXGO_CONFIG"), dir.filePath(QStringLiteral("vxgo.ini"))); }
    void ini(const QByteArray& text) {
        QFile f(dir.filePath(QStringLiteral("vxgo.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    Settings load(QStringList args = {}) { return Settings::load(QStringList{"vxgo"} + args, env); }
};

}  // namespace

TEST(Settings, CommandLineThenEnvironmentThenIniFile) {
    Env e;
    e.ini("service_url=https://ini.example.com\ndata_dir=/from/ini\nfixed_position=19.43, -99.13\n");
    e.env.insert(QStringLiteral("VXGO_SERVICE_URL"), QStringLiteral("https://env.example.com:8443/"));
    e.env.insert(QStringLiteral("VXGO_SERVICE_JWT_SECRET"), QStringLiteral("another tool's variable"));

    auto s = e.load();
    EXPECT_EQ(s.serviceUrl, QUrl(QStringLiteral("https://env.example.com:8443")));
    EXPECT_EQ(s.dataDir, QStringLiteral("/from/ini"));
    EXPECT_EQ(s.fixedPosition, (GeoPosition{19.43, -99.13}));
    EXPECT_EQ(s.qrSecret.size(), 66);

    s = e.load({"--service-url=http://127.0.0.1:9000", "--data-dir", "/cli", "--status"});
    EXPECT_EQ(s.serviceUrl, QUrl(QStringLiteral("http://127.0.0.1:9000")));
    EXPECT_EQ(s.dataDir, QStringLiteral("/cli"));
    EXPECT_TRUE(s.statusOnly);
}

TEST(Settings, ScannerImageIsAnAbsolutePathFromAnySourceAndEmptyWhenUnset) {
    Env e;
    EXPECT_TRUE(e.load().scannerImage.isEmpty());
    e.ini("scanner_image=/from/ini/qr.png\n");
    EXPECT_EQ(e.load().scannerImage, QStringLiteral("/from/ini/qr.png"));
    e.env.insert(QStringLiteral("VXGO_SCANNER_IMAGE"), QStringLiteral("/from/env/qr.png"));
    EXPECT_EQ(e.load().scannerImage, QStringLiteral("/from/env/qr.png"));
    // A file that does not exist yet is accepted: the scanner reads it again
    // and again while it is open.
    const auto s = e.load({"--scanner-image=relative/qr.png"});
    EXPECT_TRUE(QFileInfo(s.scannerImage).isAbsolute());
    EXPECT_TRUE(s.scannerImage.endsWith(QStringLiteral("/relative/qr.png")));
}

TEST(Settings, UnknownOrMalformedSettingsStopWithOneLine) {
    struct Case {
        const char* name;
        QStringList args;
        QByteArray ini;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"unknown option", {"--servce-url=https://x"}, {}, "servce-url"},
        {"unknown INI key", {}, "colour=orange\n", "colour"},
        {"plain http to a remote host", {"--service-url=http://api.example.com"}, {}, "loopback"},
        {"not a URL", {"--service-url=https://"}, {}, "service-url"},
        {"other scheme", {"--service-url=ftp://example.com"}, {}, "https"},
        {"URL with a path", {"--service-url=https://example.com/api/v1"}, {}, "origin"},
        {"position out of range", {"--fixed-position=95,10"}, {}, "fixed-position"},
        {"position not numbers", {"--fixed-position=north"}, {}, "fixed-position"},
        {"short QR secret", {"--qr-secret=abc"}, {}, "66"},
        {"missing CA file", {"--ca-file=/no/such/ca.pem"}, {}, "ca-file"},
        {"empty scanner image", {"--scanner-image="}, {}, "scanner-image"},
        {"stray argument", {"extra"}, {}, "extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        if (!c.ini.isEmpty()) e.ini(c.ini);
        try {
            e.load(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& err) {
            const std::string what = err.what();
            EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(Settings, ACaFileMustHoldAPemCertificate) {
    Env e;
    auto file = [&](const char* name, const QByteArray& text) {
        QFile f(e.dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    };
    // The form is checked, not the certificate: a DER sequence in base64.
    const QByteArray block = "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n";
    for (const auto& refused : {file("text.pem", "not a certificate\n"), file("empty.pem", ""),
                                file("key.pem", "-----BEGIN PRIVATE KEY-----\nMAMCAQE=\n-----END PRIVATE KEY-----\n"),
                                file("bad.pem", "-----BEGIN CERTIFICATE-----\n%%%%\n-----END CERTIFICATE-----\n"),
                                file("cut.pem", "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n")}) {
        SCOPED_TRACE(refused.toStdString());
        try {
            e.load({QStringLiteral("--ca-file=") + refused});
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& err) {
            EXPECT_NE(std::string(err.what()).find("holds no PEM certificate"), std::string::npos) << err.what();
        }
    }
    const QString bundle = file("bundle.pem", "# a bundle\n" + QByteArray(block).replace("MAMCAQE=", "%%") + block);
    EXPECT_EQ(e.load({QStringLiteral("--ca-file=") + bundle}).caFile, bundle);
}

TEST(Settings, LoopbackHostsMayUsePlainHttp) {
    for (const char* url : {"http://localhost:8080", "http://127.0.0.1", "http://[::1]:8080", "https://api.example.com"})
        EXPECT_NO_THROW(Settings::parseServiceUrl(QString::fromLatin1(url))) << url;
}

// The QR secret on a command line is visible to every local user: it may
// come from a file only its owner can read, named in any of the three
// places, and the command-line form is still taken, with a warning.
TEST(Settings, QrSecretFromAPrivateFileOrWithAWarningFromTheCommandLine) {
    Env e;
    const QString secret(66, QLatin1Char('s'));
    auto file = [&](const char* name, const QByteArray& text, QFile::Permissions permissions) {
        QFile f(e.dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        f.setPermissions(permissions);
        return f.fileName();
    };
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QString privateFile = file("qr-secret", secret.toLatin1() + "\n", ownerOnly);

    e.ini("qr_secret_file=" + privateFile.toUtf8() + "\n");
    Settings s = e.load();
    EXPECT_EQ(s.qrSecret, secret);
    EXPECT_TRUE(s.warnings.isEmpty());
    e.env.insert(QStringLiteral("VXGO_QR_SECRET"), QString(66, QLatin1Char('e')));
    EXPECT_EQ(e.load().qrSecret, QString(66, QLatin1Char('e'))) << "the environment comes before the INI file";
    s = e.load({QStringLiteral("--qr-secret-file=") + privateFile});
    EXPECT_EQ(s.qrSecret, secret);
    EXPECT_TRUE(s.warnings.isEmpty());

    s = e.load({QStringLiteral("--qr-secret=") + QString(66, QLatin1Char('c'))});
    EXPECT_EQ(s.qrSecret, QString(66, QLatin1Char('c')));
    ASSERT_EQ(s.warnings.size(), 1);
    EXPECT_TRUE(s.warnings[0].contains(QLatin1String("process list"))) << s.warnings[0].toStdString();
    EXPECT_TRUE(s.warnings[0].contains(QLatin1String("--qr-secret-file"))) << s.warnings[0].toStdString();
    EXPECT_FALSE(s.warnings[0].contains(QString(66, QLatin1Char('c'))));

    const struct {
        const char* name;
        QStringList args;
        QString envFile;
        const char* mentions;
    } refused[] = {
        {"readable by the group", {QStringLiteral("--qr-secret-file=") + file("group", secret.toLatin1(), ownerOnly | QFile::ReadGroup)}, {}, "0640"},
        {"readable by all", {}, file("all", secret.toLatin1(), ownerOnly | QFile::ReadGroup | QFile::ReadOther), "0644"},
        {"a directory", {QStringLiteral("--qr-secret-file=") + e.dir.path()}, {}, "regular file"},
        {"missing", {QStringLiteral("--qr-secret-file=/no/such/secret")}, {}, "/no/such/secret"},
        {"too short", {QStringLiteral("--qr-secret-file=") + file("short", "abc\n", ownerOnly)}, {}, "66"},
        {"both forms", {QStringLiteral("--qr-secret=") + secret, QStringLiteral("--qr-secret-file=") + privateFile}, {}, "not both"},
        {"both forms in the environment", {}, privateFile, "not both"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Env other;
        if (!c.envFile.isEmpty()) {
            other.env.insert(QStringLiteral("VXGO_QR_SECRET_FILE"), c.envFile);
            if (c.envFile == privateFile) other.env.insert(QStringLiteral("VXGO_QR_SECRET"), secret);
        }
        try {
            other.load(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& err) {
            EXPECT_NE(std::string(err.what()).find(c.mentions), std::string::npos) << err.what();
        }
    }
#ifdef Q_OS_UNIX
    // Someone else's file, however private, is refused too.
    if (::geteuid() == 0) {
        const QString theirs = file("theirs", secret.toLatin1(), ownerOnly);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        try {
            Env().load({QStringLiteral("--qr-secret-file=") + theirs});
            ADD_FAILURE() << "accepted";
        } catch (const SettingsError& err) {
            EXPECT_NE(std::string(err.what()).find("another user"), std::string::npos) << err.what();
        }
    }
#endif
}
