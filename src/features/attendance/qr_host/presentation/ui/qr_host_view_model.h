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
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // What the QR code carries now, and "Se renueva en N s".
    Q_PROPERTY(QString qrText READ qrText NOTIFY qrTextChanged)
    Q_PROPERTY(QString renewalText READ renewalText NOTIFY renewalTextChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(bool redrawing READ redrawing NOTIFY redrawingChanged)

public:
    enum class Phase { Loading, Active, Error };
    Q_ENUM(Phase)

    QrHostViewModel(AttendanceScreensPtr screens, CheckInPoint point, QObject* parent = nullptr);
    ~QrHostViewModel() override;

    QString title() const { return _point.name; }
    Phase phase() const { return _phase; }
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
    void phaseChanged();
    void errorMessageChanged();
    void qrTextChanged();
    void renewalTextChanged();
    void redrawingChanged();

private:
    void _tick();
    void _scheduleTick();

    AttendanceScreensPtr _screens;
    CheckInPoint _point;
    Phase _phase = Phase::Loading;
    QString _error, _qrText, _renewalText;
    QTimer _timer;
    ScreenSaverInhibitor* _inhibitor;  // a child
    bool _closed = false;
};

}  // namespace vxgo
