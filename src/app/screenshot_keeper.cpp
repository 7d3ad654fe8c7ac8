/*
 * Grabs the window on a one-second timer and writes it to a fixed path, leaving the previous
 * picture in place whenever a step fails.
 */
#include "app/screenshot_keeper.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>

namespace vxgo {

ScreenshotKeeper::ScreenshotKeeper(QQuickWindow* window, QString path, QObject* parent)
    : QObject(parent), _window(window), _path(std::move(path)) {
    connect(&_timer, &QTimer::timeout, this, &ScreenshotKeeper::saveNow);
    _timer.start(1000);
}

namespace {

bool showsSecret(const QQuickItem* item) {
    // An invisible item ends the search of its whole branch, so a revealed field on a hidden page
    // does not block the picture.
    if (!item || !item->isVisible()) return false;
    if (item->property("secretShown").toBool()) return true;
    for (const QQuickItem* child : item->childItems())
        if (showsSecret(child)) return true;
    return false;
}

}  // namespace

bool ScreenshotKeeper::saveNow() {
    if (!_window || !_window->isExposed()) return false;
    if (showsSecret(_window->contentItem())) return false;
    const QImage image = _window->grabWindow();
    if (image.isNull()) return false;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Before a byte is written: the picture may show names and places.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The data goes to a temporary file that replaces the old picture at commit; if encoding
    // fails, commit is skipped.
    return image.save(&file, "PNG") && file.commit();
}

}  // namespace vxgo
