#include "app/app_root.h"

#include "app/screenshot_keeper.h"
#include "core/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/platform/documents_dir.h"
#include "core/platform/secure_store.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

namespace vxgo {

AppRoot::AppRoot(Settings settings, std::shared_ptr<SecureStore> store)
    : _settings(std::move(settings)), _store(std::move(store)) {}

AppRoot::~AppRoot() {
    _screenshots.reset();
    _engine.reset();
    if (_database) vxgo::waitFor(_database->close());
}

bool AppRoot::start() {
    _database = std::make_unique<AppDatabase>(
        openConnection(std::make_shared<SystemDocumentsDir>(_settings.dataDir)));

    QQuickStyle::setStyle(QStringLiteral("Material"));
    _engine = std::make_unique<QQmlApplicationEngine>();
    _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    _engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Vxgo/app/qml/Main.qml")));
    if (_engine->rootObjects().isEmpty()) {
        std::fputs("vxgo: the window could not be created\n", stderr);
        return false;
    }
    if (_settings.screenshotPath) {
        auto* window = qobject_cast<QQuickWindow*>(_engine->rootObjects().first());
        if (window) {
            _screenshots = std::make_unique<ScreenshotKeeper>(window, *_settings.screenshotPath);
            std::fprintf(stdout, "vxgo: keeping a screenshot of the window at %s\n",
                         _settings.screenshotPath->toUtf8().constData());
            std::fflush(stdout);
        }
    }
    return true;
}

}  // namespace vxgo
