#include "features/attendance/scanner/qr_scanner_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace vxgo {

namespace {

bool isInside(const QString& path, const QString& dir) {
    const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalDir.isEmpty() && !canonicalPath.isEmpty() &&
           (canonicalPath == canonicalDir || canonicalPath.startsWith(canonicalDir + QLatin1Char('/')));
}

// Where the library is: beside the program as installed, or, for a program
// (or test) run from the build tree, where the build put it. The build tree
// is only looked at from inside it, so an installed program never loads code
// from a directory that happens to have the build's name.
QStringList candidates() {
    QStringList paths;
    const QString appDir = QCoreApplication::applicationDirPath();
    paths << QDir(appDir).absoluteFilePath(QStringLiteral(VXGO_SCANNER_INSTALLED));
    if (isInside(appDir, QStringLiteral(VXGO_BUILD_ROOT))) paths << QStringLiteral(VXGO_SCANNER_BUILT);
    return paths;
}

CreateQrScannerFunction entryPoint() {
    // Loaded once and never unloaded: the page's types and files stay
    // registered with the engine for the rest of the process.
    static QLibrary library;
    static CreateQrScannerFunction entry = [] () -> CreateQrScannerFunction {
        for (const QString& path : candidates()) {
            if (!QFileInfo::exists(path)) continue;
            library.setFileName(path);
            if (auto function = reinterpret_cast<CreateQrScannerFunction>(library.resolve(kCreateQrScannerSymbol)))
                return function;
        }
        return nullptr;
    }();
    return entry;
}

}  // namespace

QObject* createQrScanner(const AttendanceScreensPtr& screens, QObject* receiver, const ScannedHandler& onScanned) {
    const auto entry = entryPoint();
    return entry ? entry(screens, receiver, onScanned) : nullptr;
}

}  // namespace vxgo
