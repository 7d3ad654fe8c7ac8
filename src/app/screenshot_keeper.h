#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

namespace vxgo {

// Saves a PNG of the window every second, so a person can see what a window
// on a virtual display shows. The file is replaced atomically.
class ScreenshotKeeper : public QObject {
    Q_OBJECT
public:
    ScreenshotKeeper(QQuickWindow* window, QString path, QObject* parent = nullptr);
    void saveNow();

private:
    QPointer<QQuickWindow> _window;
    QString _path;
    QTimer _timer;
};

}  // namespace vxgo
