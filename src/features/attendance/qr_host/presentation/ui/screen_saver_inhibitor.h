#pragma once

#include <QObject>

namespace vxgo {

// Keeps the display awake while a kiosk page is shown: the desktop's screen
// saver is asked not to start (the freedesktop ScreenSaver service on the
// session bus on Linux, the thread's execution state on Windows). Where
// neither is available nothing happens and nothing fails.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT

public:
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void inhibit(const QString& applicationName, const QString& reason);
    void release();

    // Whether inhibition was asked for and not released.
    bool inhibiting() const { return _wanted; }
    // The cookie the screen saver answered (0 until it answers; tests).
    quint32 cookie() const { return _cookie; }

signals:
    // The screen saver answered an inhibit or an uninhibit (tests).
    void answered();

private:
    void _onInhibited(quint32 cookie);

    bool _wanted = false;
    bool _pending = false;
    quint32 _cookie = 0;
};

}  // namespace vxgo
