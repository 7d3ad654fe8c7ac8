#pragma once

#include "features/attendance/domain/site.h"
#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QObject>
#include <QQmlEngine>
#include <QTimer>

namespace vxgo {

class ScreenSaverInhibitor;

// The QR host page of one check-in point: the rotating code and its
// countdown, redrawn at every second of the clock while the page is shown.
// The display is kept awake meanwhile. Only "Detener" ends the host
// session; leaving the page any other way leaves it running.
class QrHostViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString title READ title CONSTANT)
    // "loading", "active" or "error".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // What the QR code carries now, and "Se renueva en N s".
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString renewalText READ renewalText NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(bool redrawing READ redrawing NOTIFY redrawingChanged)

public:
    QrHostViewModel(AttendanceScreensPtr screens, CheckInPoint point, QObject* parent = nullptr);
    ~QrHostViewModel() override;

    QString title() const { return _point.name; }
    QString phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    QString qrText() const { return _qrText; }
    QString renewalText() const { return _renewalText; }
    QString hintText() const { return QStringLiteral("Pide a los trabajadores escanear este código"); }
    bool redrawing() const { return _timer.isActive(); }

    // Reads the state and the clock again (the redraw timer calls it).
    Q_INVOKABLE void refresh();
    // "Detener": ends the host session and closes the page.
    Q_INVOKABLE void stop();
    // Back to the setup page; the host session goes on.
    Q_INVOKABLE void back();
    // The page went away: no more redraws, the display may sleep again.
    Q_INVOKABLE void pageClosed();

    ScreenSaverInhibitor* inhibitor() const { return _inhibitor; }

signals:
    void changed();
    void redrawingChanged();

private:
    void _tick();
    void _scheduleTick();

    AttendanceScreensPtr _screens;
    CheckInPoint _point;
    QString _phase = QStringLiteral("loading");
    QString _error, _qrText, _renewalText;
    QTimer _timer;
    ScreenSaverInhibitor* _inhibitor;  // a child
    bool _closed = false;
};

}  // namespace vxgo
