#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace vxgo {

// A setting that is unknown or malformed. The message is one line, ready to
// print before the program stops.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPosition&) const = default;
};

// The program's settings, read from the command line, then VXGO_* environment
// variables, then the per-user INI file; the first source that names a
// setting wins.
struct Settings {
    static constexpr auto kDefaultServiceUrl = "https://127.0.0.1:8443";
    // The QR-host substitute's shared secret (66 ASCII characters). The
    // reference service reads the same setting with the same default.
    static constexpr auto kDefaultQrSecret =
        "VorlantixGO-demo-QR-host-secret-change-me-outside-demo-0123456789A";

    QUrl serviceUrl{QString::fromLatin1(kDefaultServiceUrl)};
    std::optional<QString> dataDir;         // overrides the documents directory
    std::optional<QString> caFile;          // extra trusted root for TLS
    std::optional<GeoPosition> fixedPosition;
    QString qrSecret = QString::fromLatin1(kDefaultQrSecret);
    std::optional<QString> screenshotPath;  // keep a screenshot of the window here
    QString scannerImage;                   // the QR scanner reads this image file instead of a camera
    QString configFile;                     // the INI file that was consulted
    bool statusOnly = false;                // print the database status and exit
    // One-line warnings for the program to print once on standard error
    // (a secret given on the command line, where every local user sees it).
    QStringList warnings;

    // Throws SettingsError. `arguments` includes the program name first.
    static Settings load(const QStringList& arguments,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    // Exposed for tests and for the service URL checks of the HTTP client.
    static QUrl parseServiceUrl(const QString& text);
    static GeoPosition parsePosition(const QString& text);
    static QString helpText();
};

bool isLoopbackHost(const QString& host);

}  // namespace vxgo
