// The settings parser: command-line options and the INI file. Anything
// malformed must end in a one-line SettingsError, nothing else.
//
// Input: the command-line arguments one per line, an empty line, then the
// INI file's text.

#include "core/platform/settings.h"
#include "support/fuzz_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>


namespace {

// One INI file for the whole run. QSettings keeps what it read of a file by
// its path and reads it again only when its size or modification time
// changed, so each input's text is stamped with a time of its own. (A new
// file per input instead fills that cache without end, and the fuzzer then
// takes every input for a leak and checks the whole heap after it.) It is
// kept in memory where the system offers that, being rewritten every input.
const QString& iniPath() {
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                  : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/vxgo-fuzz-settings-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("vxgo.ini"));
    return path;
}

void writeIni(const QByteArray& text) {
    static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    static qint64 serial = 0;
    QFile file(iniPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) vxgo::fuzz::fail("cannot write the INI file", iniPath());
    file.write(text);
    // Written out before stamping: a write at close would set the time to
    // now, and two inputs of one size written within one clock tick would
    // then look like the same file.
    if (!file.flush()) vxgo::fuzz::fail("cannot write the INI file", iniPath());
    if (!file.setFileTime(epoch.addSecs(++serial), QFileDevice::FileModificationTime))
        vxgo::fuzz::fail("cannot stamp the INI file", iniPath());
}

bool loads(const QByteArray& iniText) {
    writeIni(iniText);
    try {
        (void)vxgo::Settings::load({QStringLiteral("vxgo"), QStringLiteral("--config=") + iniPath()},
                                   QProcessEnvironment());
        return true;
    } catch (const vxgo::SettingsError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxgo::fuzz::ensureApplication();
    // Every input must be read afresh from the one file, or the fuzzer would
    // keep testing the first text it wrote.
    // Texts of the same size, so that only the time stamp tells them apart.
    if (!loads("data_dir=/x\n") || loads("data_dirr=x\n") || !loads("data_dir=/y\n"))
        vxgo::fuzz::fail("the INI file is not read again for each input");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = vxgo::fuzz::bytesOf(data, size);
    qsizetype split = input.indexOf("\n\n");
    const QByteArray argumentText = split < 0 ? input : input.left(split);
    const QByteArray iniText = split < 0 ? QByteArray() : input.mid(split + 2);
    writeIni(iniText);

    QStringList arguments{QStringLiteral("vxgo")};
    for (const QByteArray& line : argumentText.split('\n'))
        if (!line.isEmpty()) arguments << QString::fromUtf8(line);
    // The INI file comes last, so it wins over one named in the input
    // (which would read a file of the machine, not the input).
    arguments << QStringLiteral("--config=") + iniPath();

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
    return 0;
}
