#include "app/screenshot_keeper.h"

#include <QImage>
#include <QQuickWindow>
#include <QSaveFile>

namespace vxgo {

ScreenshotKeeper::ScreenshotKeeper(QQuickWindow* window, QString path, QObject* parent)
    : QObject(parent), _window(window), _path(std::move(path)) {
    connect(&_timer, &QTimer::timeout, this, &ScreenshotKeeper::saveNow);
    _timer.start(1000);
}

void ScreenshotKeeper::saveNow() {
    if (!_window || !_window->isExposed()) return;
    const QImage image = _window->grabWindow();
    if (image.isNull()) return;
    QSaveFile file(_path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) file.commit();
}

}  // namespace vxgo
