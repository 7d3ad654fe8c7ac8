#pragma once

#include "core/models/keyed_list_model.h"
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
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // The status line reads from whether the worker is on site.
    Q_PROPERTY(bool onSite READ onSite NOTIFY onSiteChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY onSiteChanged)
    Q_PROPERTY(QString sinceText READ sinceText NOTIFY sinceTextChanged)
    // The banner's kind and text come from the same geofence status.
    Q_PROPERTY(BannerKind bannerKind READ bannerKind NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerChanged)
    Q_PROPERTY(PointsState pointsState READ pointsState NOTIFY pointsStateChanged)
    Q_PROPERTY(QString pointsMessage READ pointsMessage NOTIFY pointsMessageChanged)
    // The site's check-in points, by "pointId", with their "name".
    Q_PROPERTY(vxgo::KeyedListModel* points READ pointsModel CONSTANT)
    Q_PROPERTY(int selectedPoint READ selectedPoint WRITE setSelectedPoint NOTIFY selectedPointChanged)
    Q_PROPERTY(bool locating READ locating NOTIFY locatingChanged)

public:
    // The page's body: the worker's status and actions once known.
    enum class Body { Loading, Error, Panel };
    Q_ENUM(Body)
    // The geofence banner: checking, none to show, inside or outside.
    enum class BannerKind { Neutral, None, Inside, Outside };
    Q_ENUM(BannerKind)
    enum class PointsState { Loading, Empty, Error, List };
    Q_ENUM(PointsState)

    CheckInViewModel(AttendanceScreensPtr screens, Site site, QObject* parent = nullptr);
    // With the geofence check given (tests).
    CheckInViewModel(AttendanceScreensPtr screens, Site site, GeofenceCheck check, QObject* parent = nullptr);

    QString title() const { return _site.name; }
    Body body() const { return _body; }
    QString errorMessage() const { return _errorMessage; }
    bool onSite() const { return _openRecordId.has_value(); }
    QString statusText() const { return onSite() ? QStringLiteral("En sitio") : QStringLiteral("Sin check-in"); }
    QString sinceText() const { return _sinceText; }
    BannerKind bannerKind() const;
    QString bannerText() const;
    PointsState pointsState() const { return _pointsState; }
    QString pointsMessage() const { return _pointsMessage; }
    KeyedListModel* pointsModel() const { return _pointsModel; }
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
    void bodyChanged();
    void errorMessageChanged();
    void onSiteChanged();
    void sinceTextChanged();
    void bannerChanged();
    void pointsStateChanged();
    void pointsMessageChanged();
    void selectedPointChanged();
    void locatingChanged();

private:
    void _onAttendance();
    void _onPoints();
    void _onStatus(std::optional<GeofenceStatus> status);
    void _onPosition(PositionOutcome outcome);
    void _takeBackRequestMessages();
    void _notify(const QString& text, bool error);

    AttendanceScreensPtr _screens;
    Site _site;
    Body _body = Body::Loading;
    QString _errorMessage;
    std::optional<QString> _openRecordId;
    QString _sinceText;
    bool _statusLoading = true;
    std::optional<GeofenceStatus> _status;
    PointsState _pointsState = PointsState::Loading;
    QString _pointsMessage;
    QList<CheckInPoint> _points;
    KeyedListModel* _pointsModel;
    int _selectedPoint = -1;
    bool _locating = false;
};

}  // namespace vxgo
