#pragma once

#include "core/platform/settings.h"
#include "features/attendance/domain/geofence_status.h"
#include "features/attendance/domain/site.h"
#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vxgo {

// Asks the service whether a position lies inside a site's geofences.
using GeofenceCheck = std::function<QCoro::Task<std::optional<GeofenceStatus>>(QString siteId, double lat, double lng)>;

// A position fix, or the message of why there is none.
struct PositionOutcome {
    std::optional<GeoPosition> position;
    QString error;
};

// Checking in at one site (by GPS with an optional check-in point, or by a
// scanned QR code) and checking out, with the on-site status and the
// geofence banner.
class CheckInViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the site list")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body NOTIFY changed)  // "loading", "error", "panel"
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool onSite READ onSite NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString sinceText READ sinceText NOTIFY changed)
    Q_PROPERTY(QString bannerKind READ bannerKind NOTIFY changed)  // "none", "neutral", "inside", "outside"
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(QString pointsState READ pointsState NOTIFY changed)  // "loading", "empty", "error", "list"
    Q_PROPERTY(QString pointsMessage READ pointsMessage NOTIFY changed)
    Q_PROPERTY(QStringList pointNames READ pointNames NOTIFY changed)
    Q_PROPERTY(int selectedPoint READ selectedPoint WRITE setSelectedPoint NOTIFY changed)
    Q_PROPERTY(bool locating READ locating NOTIFY changed)

public:
    CheckInViewModel(AttendanceScreensPtr screens, Site site, QObject* parent = nullptr);
    // With the geofence check given (tests).
    CheckInViewModel(AttendanceScreensPtr screens, Site site, GeofenceCheck check, QObject* parent = nullptr);

    QString title() const { return _site.name; }
    QString body() const { return _body; }
    QString errorMessage() const { return _errorMessage; }
    bool onSite() const { return _openRecordId.has_value(); }
    QString statusText() const { return onSite() ? QStringLiteral("En sitio") : QStringLiteral("Sin check-in"); }
    QString sinceText() const { return _sinceText; }
    QString bannerKind() const;
    QString bannerText() const;
    QString pointsState() const { return _pointsState; }
    QString pointsMessage() const { return _pointsMessage; }
    QStringList pointNames() const;
    int selectedPoint() const { return _selectedPoint; }
    void setSelectedPoint(int index);
    bool locating() const { return _locating; }

    Q_INVOKABLE void checkInWithGps();
    Q_INVOKABLE void checkInWithQr();
    Q_INVOKABLE void checkOut();
    Q_INVOKABLE void back();

    // What the scanner returned.
    void takeScannedText(const QString& text);

signals:
    void changed();

private:
    void _onAttendance();
    void _onPoints();
    void _onStatus(std::optional<GeofenceStatus> status);
    void _onPosition(PositionOutcome outcome);
    void _takeBackRequestMessages();
    void _notify(const QString& text, bool error);

    AttendanceScreensPtr _screens;
    Site _site;
    QString _body = QStringLiteral("loading");
    QString _errorMessage;
    std::optional<QString> _openRecordId;
    QString _sinceText;
    bool _statusLoading = true;
    std::optional<GeofenceStatus> _status;
    QString _pointsState = QStringLiteral("loading");
    QString _pointsMessage;
    QList<CheckInPoint> _points;
    int _selectedPoint = -1;
    bool _locating = false;
};

}  // namespace vxgo
