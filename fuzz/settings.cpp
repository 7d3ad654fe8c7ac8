// The settings parser: command-line options and the INI file. Anything
// malformed must end in a one-line SettingsError, nothing else.
//
// Input: the command-line arguments one per line, an empty line, then the
// INI file's text.

#include "core/platform/settings.h"
#include "support/fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>


extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxgo::fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vxgo-fuzz-settings-XXXXXX"));
    static int serial = 0;
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    qsizetype split = input.indexOf("\n\n");
    const QByteArray argumentText = split < 0 ? input : input.left(split);
    const QByteArray iniText = split < 0 ? QByteArray() : input.mid(split + 2);

    // A new name each time: QSettings caches what it read of a file by its path.
    const QString iniPath = dir.filePath(QStringLiteral("vxgo-%1.ini").arg(++serial));
    {
        QFile file(iniPath);
        if (!file.open(QIODevice::WriteOnly)) vxgo::fuzz::fail("cannot write the INI file", iniPath);
        file.write(iniText);
    }

    QStringList arguments{QStringLiteral("vxgo")};
    for (const QByteArray& line : argumentText.split('\n'))
        if (!line.isEmpty()) arguments << QString::fromUtf8(line);
    // The INI file comes last, so it wins over one named in the input
    // (which would read a file of the machine, not the input).
    arguments << QStringLiteral("--config=") + iniPath;

    try {
        const vxgo::Settings settings = vxgo::Settings::load(arguments, QProcessEnvironment());
        const QString scheme = settings.serviceUrl.scheme();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
            vxgo::fuzz::fail("a service URL of another scheme", settings.serviceUrl.toString());
        if (settings.qrSecret.size() != 66) vxgo::fuzz::fail("a QR secret of another length", settings.qrSecret);
    } catch (const vxgo::SettingsError& e) {
        // The program prints it as its one line of explanation.
        if (QByteArray(e.what()).contains('\n')) vxgo::fuzz::fail("a settings error of more than one line", QString::fromUtf8(e.what()));
    }
    QFile::remove(iniPath);
    return 0;
}
