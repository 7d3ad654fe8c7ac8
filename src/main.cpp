// Program entry: settings, then the toolkit, then the version check, then the
// root window. The status command short-circuits before any window exists.

#include "app/app_root.h"
#include "app/database_schema.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/database/status_report.h"
#include "core/platform/app_version.h"
#include "core/platform/documents_dir.h"
#include "core/platform/fresh_start_secure_store.h"
#include "core/platform/keychain_secure_store.h"
#include "core/platform/settings.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

namespace {

int runStatus(const vxgo::Settings& settings) {
    vxgo::AppDatabase database(
        vxgo::openConnection(std::make_shared<vxgo::SystemDocumentsDir>(settings.dataDir), vxgo::appDatabaseSchema()));
    try {
        const QString report = vxgo::waitFor(vxgo::databaseStatusReport(database));
        std::fputs(report.toUtf8().constData(), stdout);
        vxgo::waitFor(database.close());
        return 0;
    } catch (const vxgo::DatabaseException& e) {
        std::fprintf(stderr, "vxgo: %s\n", e.message().toUtf8().constData());
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(vxgo::Settings::helpText().toUtf8().constData(), stdout);
        std::fputs("  --version  print the version and exit\n", stdout);
        return 0;
    }
    // Answered before the settings are read or a window exists, so that
    // packaging checks and support staff can ask any installation.
    if (arguments.contains(QLatin1String("--version"))) {
        std::printf("vxgo %s\n", vxgo::BuildAppVersion().text().toUtf8().constData());
        return 0;
    }

    vxgo::Settings settings;
    try {
        settings = vxgo::Settings::load(arguments);
    } catch (const vxgo::SettingsError& e) {
        std::fprintf(stderr, "vxgo: %s\n", e.what());
        return 2;
    }
    // Printed here, once, rather than by every reading of the settings.
    for (const QString& warning : settings.warnings) std::fprintf(stderr, "vxgo: %s\n", warning.toUtf8().constData());

    if (settings.statusOnly) {
        QCoreApplication app(argc, argv);
        return runStatus(settings);
    }

    // The toolkit's binding comes before any platform service.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorlantix GO"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vorlantix"));
    QGuiApplication::setApplicationVersion(vxgo::BuildAppVersion().text());

    // Date texts use Qt's built-in locale data (the Spanish texts are
    // formatted with an explicit "es" locale), so nothing needs loading.

    // A new installation or update starts with an empty secure store; the
    // old entries are removed while the window is built.
    auto store = std::make_shared<vxgo::FreshStartSecureStore>(
        std::make_shared<vxgo::FallbackSecureStore>(
            std::make_unique<vxgo::KeychainSecureStore>(QStringLiteral("Vorlantix GO"))),
        vxgo::BuildAppVersion().text());
    // Not awaited: the store's operations wait for what they need, and the
    // keyring answers while the window is being built.
    auto opening = store->open();

    // The root.
    vxgo::AppRoot root(settings, store);
    try {
        if (!root.start()) return 1;
    } catch (const std::exception& e) {
        // A setting the checks above let through must still end in a message.
        std::fprintf(stderr, "vxgo: %s\n", e.what());
        return 1;
    }
    return app.exec();
}
