#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

namespace vxgo {

// Saves a PNG of the window every second, so a person can see what a window
// on a virtual display shows. The file is replaced atomically and readable
// by its owner only. No frame is kept while a visible item says it shows a
// secret in clear (its `secretShown` property is true, as the password
// field's is once revealed): the previous picture stays.
class ScreenshotKeeper : public QObject {
    Q_OBJECT
public:
    ScreenshotKeeper(QQuickWindow* window, QString path, QObject* parent = nullptr);
    // False when nothing was written (no window, or a secret on screen).
    bool saveNow();

private:
    QPointer<QQuickWindow> _window;
    QString _path;
    QTimer _timer;
};

}  // namespace vxgo
