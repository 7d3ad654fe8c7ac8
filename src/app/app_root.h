#pragma once

#include "core/platform/settings.h"

#include <QObject>

#include <memory>

class QQmlApplicationEngine;

namespace vxgo {

class AppDatabase;
class ScreenshotKeeper;
class SecureStore;

// Creates the process-wide objects and the window.
class AppRoot : public QObject {
    Q_OBJECT
public:
    AppRoot(Settings settings, std::shared_ptr<SecureStore> store);
    ~AppRoot() override;

    bool start();

private:
    Settings _settings;
    std::shared_ptr<SecureStore> _store;
    std::unique_ptr<AppDatabase> _database;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    std::unique_ptr<ScreenshotKeeper> _screenshots;
};

}  // namespace vxgo
