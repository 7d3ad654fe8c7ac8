#include "core/platform/settings.h"

#include "core/network/pem.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>

namespace vxgo {
namespace {

// Enough for any bundle of authorities; the form check needs one certificate.
constexpr qint64 kMaxCaFileBytes = 4 * 1024 * 1024;
// A secret file holds one line.
constexpr qint64 kMaxSecretFileBytes = 64 * 1024;

struct Known {
    const char* option;  // command line: --option=value
    const char* env;     // environment variable
    const char* ini;     // key in the INI file
    const char* help;
};

constexpr std::array<Known, 8> kKnown{{
    {"service-url", "VXGO_SERVICE_URL", "service_url",
     "HTTPS origin of the service (plain http only for loopback)."},
    {"data-dir", "VXGO_DATA_DIR", "data_dir",
     "Directory of the local database instead of the documents directory."},
    {"ca-file", "VXGO_CA_FILE", "ca_file", "PEM file of an extra trusted certificate authority."},
    {"fixed-position", "VXGO_FIXED_POSITION", "fixed_position",
     "Position to report instead of a positioning device, as \"lat,lng\"."},
    {"qr-secret", "VXGO_QR_SECRET", "qr_secret",
     "Shared secret of the QR host substitute (66 ASCII characters); on the command line every "
     "local user can read it, prefer qr-secret-file or the environment."},
    {"screenshot", "VXGO_SCREENSHOT", "screenshot",
     "Keep a PNG screenshot of the window up to date at this path."},
    {"scanner-image", "VXGO_SCANNER_IMAGE", "scanner_image",
     "The QR scanner reads its pictures from this image file instead of a camera."},
    {"qr-secret-file", "VXGO_QR_SECRET_FILE", "qr_secret_file",
     "File holding the QR secret; it must be yours and readable by you alone (mode 0600)."},
}};
constexpr std::size_t kQrSecret = 4;
constexpr std::size_t kQrSecretFile = 7;

// The message quotes values from outside (an INI value may hold an escaped
// line break or a terminal escape): control characters are shown escaped so
// that it stays the one line the program prints.
[[noreturn]] void fail(const QString& what) {
    QString line;
    line.reserve(what.size());
    for (const QChar c : what) {
        if (c == QLatin1Char('\n')) line += QLatin1String("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else line += c;
    }
    throw SettingsError(line.toStdString());
}

// The secret held in a file only its owner may read: a regular file of
// this user with no permission beyond 0600. Trailing line breaks are not
// part of it.
QString readPrivateSecretFile(const QString& path) {
    const auto refuse = [&](const QString& why) { fail(QStringLiteral("qr-secret-file: %1 %2").arg(path, why)); };
    QByteArray bytes;
#ifdef Q_OS_UNIX
    // Judged on the opened file itself, so that nothing can be swapped in
    // between; non-blocking, so that a FIFO cannot hold the start.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) refuse(QStringLiteral("cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(QStringLiteral("cannot be read"));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) refuse(QStringLiteral("is not a regular file"));
    if (st.st_uid != ::geteuid()) refuse(QStringLiteral("belongs to another user; it must be yours"));
    if ((st.st_mode & 07177) != 0)
        refuse(QStringLiteral("has mode %1, readable by others; make it 0600 (chmod 600)")
                   .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    bytes = file.read(kMaxSecretFileBytes + 1);
#else
    // Windows: access is governed by the file's ACL, which is not read here.
    if (!QFileInfo(path).isFile()) refuse(QStringLiteral("is not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) refuse(QStringLiteral("cannot be read"));
    bytes = file.read(kMaxSecretFileBytes + 1);
#endif
    if (bytes.size() > kMaxSecretFileBytes) refuse(QStringLiteral("is larger than 64 KiB; it should hold only the secret"));
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    return QString::fromUtf8(bytes);
}

QString defaultConfigFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vxgo/vxgo.ini");
}

}  // namespace

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QUrl Settings::parseServiceUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        fail(QStringLiteral("service-url: \"%1\" is not a valid URL").arg(text));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        // Sending a bearer token in clear text is only acceptable on this machine.
        if (!isLoopbackHost(url.host()))
            fail(QStringLiteral("service-url: plain http is only allowed for a loopback host; use https"));
    } else if (scheme != QLatin1String("https")) {
        fail(QStringLiteral("service-url: must start with https://"));
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        fail(QStringLiteral("service-url: give only the origin, e.g. https://api.example.com"));
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

GeoPosition Settings::parsePosition(const QString& text) {
    const auto parts = text.split(QLatin1Char(','));
    bool okLat = false, okLng = false;
    GeoPosition p;
    if (parts.size() == 2) {
        p.latitude = parts[0].trimmed().toDouble(&okLat);
        p.longitude = parts[1].trimmed().toDouble(&okLng);
    }
    if (!okLat || !okLng || p.latitude < -90 || p.latitude > 90 || p.longitude < -180 ||
        p.longitude > 180)
        fail(QStringLiteral("fixed-position: \"%1\" is not \"latitude,longitude\" in degrees").arg(text));
    return p;
}

QString Settings::helpText() {
    QString text = QStringLiteral(
        "Usage: vxgo [--status] [--config=FILE] [--SETTING=VALUE ...]\n\n"
        "  --status          print the local database's status and exit\n"
        "  --config=FILE     INI file of settings (env VXGO_CONFIG; default %1)\n")
                       .arg(defaultConfigFile());
    for (const auto& k : kKnown)
        text += QStringLiteral("  --%1=VALUE\n      %2\n      env %3, INI key %4\n")
                    .arg(QLatin1String(k.option), QLatin1String(k.help), QLatin1String(k.env),
                         QLatin1String(k.ini));
    return text;
}

Settings Settings::load(const QStringList& arguments, const QProcessEnvironment& environment) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QCommandLineOption statusOption(QStringLiteral("status"));
    QCommandLineOption configOption(QStringLiteral("config"), QString(), QStringLiteral("file"));
    parser.addOption(statusOption);
    parser.addOption(configOption);
    std::vector<QCommandLineOption> options;
    for (const auto& k : kKnown) {
        options.emplace_back(QString::fromLatin1(k.option), QString(), QStringLiteral("value"));
        parser.addOption(options.back());
    }
    if (!parser.parse(arguments)) fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    Settings s;
    s.statusOnly = parser.isSet(statusOption);
    s.configFile = parser.isSet(configOption) ? parser.value(configOption)
                                              : environment.value(QStringLiteral("VXGO_CONFIG"),
                                                                  defaultConfigFile());

    // INI values: an unknown key is a mistake worth stopping for.
    QHash<QString, QString> ini;
    if (QFileInfo::exists(s.configFile)) {
        QSettings file(s.configFile, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            fail(QStringLiteral("config: cannot read %1").arg(s.configFile));
        for (const auto& key : file.allKeys()) {
            const bool known = std::any_of(kKnown.begin(), kKnown.end(), [&](const Known& k) {
                return key == QLatin1String(k.ini);
            });
            if (!known) fail(QStringLiteral("config %1: unknown setting \"%2\"").arg(s.configFile, key));
            // QSettings reads "a, b" as a list; the text as written is what counts.
            const QVariant value = file.value(key);
            ini.insert(key, value.typeId() == QMetaType::QStringList
                                ? value.toStringList().join(QLatin1Char(','))
                                : value.toString());
        }
    }

    // Environment variables are shared with other tools, so only the names
    // this program knows are read.
    auto lookup = [&](std::size_t i) -> std::optional<QString> {
        const auto& k = kKnown[i];
        if (parser.isSet(options[i])) return parser.value(options[i]);
        const QString env = QString::fromLatin1(k.env);
        if (environment.contains(env)) return environment.value(env);
        if (auto it = ini.constFind(QString::fromLatin1(k.ini)); it != ini.constEnd()) return *it;
        return std::nullopt;
    };

    if (auto v = lookup(0)) s.serviceUrl = parseServiceUrl(*v);
    if (auto v = lookup(1)) {
        if (v->trimmed().isEmpty()) fail(QStringLiteral("data-dir: must not be empty"));
        s.dataDir = *v;
    }
    if (auto v = lookup(2)) {
        const QFileInfo info(*v);
        QFile file(*v);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("ca-file: %1 is not a readable file").arg(*v));
        // Said here, with the other settings, rather than when the first
        // request is made with trust that the file does not give.
        if (!holdsPemCertificate(file.read(kMaxCaFileBytes)))
            fail(QStringLiteral("ca-file: %1 holds no PEM certificate").arg(*v));
        s.caFile = info.absoluteFilePath();
    }
    if (auto v = lookup(3)) s.fixedPosition = parsePosition(*v);
    // The QR secret as text or from a file: the first source that gives
    // either form decides, and it may give only one of them.
    std::optional<QString> qrSecret;
    if (parser.isSet(options[kQrSecret]) && parser.isSet(options[kQrSecretFile]))
        fail(QStringLiteral("qr-secret: give --qr-secret or --qr-secret-file, not both"));
    const QString qrEnv = QString::fromLatin1(kKnown[kQrSecret].env);
    const QString qrFileEnv = QString::fromLatin1(kKnown[kQrSecretFile].env);
    const QString qrIni = QString::fromLatin1(kKnown[kQrSecret].ini);
    const QString qrFileIni = QString::fromLatin1(kKnown[kQrSecretFile].ini);
    if (parser.isSet(options[kQrSecret])) {
        qrSecret = parser.value(options[kQrSecret]);
        s.warnings << QStringLiteral(
            "warning: --qr-secret on the command line can be read by every user of this machine in the "
            "process list; use --qr-secret-file=FILE (mode 0600) or VXGO_QR_SECRET instead");
    } else if (parser.isSet(options[kQrSecretFile])) {
        qrSecret = readPrivateSecretFile(parser.value(options[kQrSecretFile]));
    } else if (environment.contains(qrEnv) || environment.contains(qrFileEnv)) {
        if (environment.contains(qrEnv) && environment.contains(qrFileEnv))
            fail(QStringLiteral("qr-secret: set %1 or %2, not both").arg(qrEnv, qrFileEnv));
        qrSecret = environment.contains(qrEnv) ? environment.value(qrEnv)
                                               : readPrivateSecretFile(environment.value(qrFileEnv));
    } else if (ini.contains(qrIni) || ini.contains(qrFileIni)) {
        if (ini.contains(qrIni) && ini.contains(qrFileIni))
            fail(QStringLiteral("config %1: give %2 or %3, not both").arg(s.configFile, qrIni, qrFileIni));
        qrSecret = ini.contains(qrIni) ? ini.value(qrIni) : readPrivateSecretFile(ini.value(qrFileIni));
    }
    if (auto v = qrSecret) {
        const bool ascii = std::all_of(v->begin(), v->end(),
                                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
        if (v->size() != 66 || !ascii)
            fail(QStringLiteral("qr-secret: must be exactly 66 printable ASCII characters"));
        s.qrSecret = *v;
    }
    if (auto v = lookup(5)) s.screenshotPath = *v;
    if (auto v = lookup(6)) {
        // The file may appear or change while the scanner is open, so only
        // the path itself is checked here.
        if (v->trimmed().isEmpty()) fail(QStringLiteral("scanner-image: must not be empty"));
        s.scannerImage = QFileInfo(*v).absoluteFilePath();
    }
    return s;
}

}  // namespace vxgo
