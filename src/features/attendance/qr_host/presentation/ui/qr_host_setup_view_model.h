#pragma once

#include "features/attendance/domain/site.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/qr_host/domain/qr_host_rules.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace vxgo {

// The QR host setup: choose a site and one of its check-in points, prove
// to stand within the point's radius, then host it.
class QrHostSetupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    // "loading", "loaded" or "error", for the sites and for the points.
    Q_PROPERTY(QString sitesPhase READ sitesPhase NOTIFY sitesChanged)
    Q_PROPERTY(QString sitesError READ sitesError NOTIFY sitesChanged)
    Q_PROPERTY(QStringList siteNames READ siteNames NOTIFY sitesChanged)
    Q_PROPERTY(int siteIndex READ siteIndex NOTIFY sitesChanged)
    Q_PROPERTY(bool pointsShown READ pointsShown NOTIFY pointsChanged)
    Q_PROPERTY(QString pointsPhase READ pointsPhase NOTIFY pointsChanged)
    Q_PROPERTY(QString pointsError READ pointsError NOTIFY pointsChanged)
    Q_PROPERTY(QStringList pointNames READ pointNames NOTIFY pointsChanged)
    Q_PROPERTY(bool pointsEmpty READ pointsEmpty NOTIFY pointsChanged)
    Q_PROPERTY(QString pointsEmptyText READ pointsEmptyText CONSTANT)
    Q_PROPERTY(int pointIndex READ pointIndex NOTIFY pointsChanged)
    Q_PROPERTY(bool validating READ validating NOTIFY activationChanged)
    Q_PROPERTY(bool canActivate READ canActivate NOTIFY activationChanged)
    Q_PROPERTY(QString activateText READ activateText NOTIFY activationChanged)

public:
    explicit QrHostSetupViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    QString sitesPhase() const { return _sitesPhase; }
    QString sitesError() const { return _sitesError; }
    QStringList siteNames() const;
    int siteIndex() const { return _siteIndex; }
    bool pointsShown() const { return _siteIndex >= 0; }
    QString pointsPhase() const { return _pointsPhase; }
    QString pointsError() const { return _pointsError; }
    QStringList pointNames() const;
    bool pointsEmpty() const { return _pointsPhase == QLatin1String("loaded") && _points.isEmpty(); }
    QString pointsEmptyText() const { return QStringLiteral("No hay puntos de control en este sitio"); }
    int pointIndex() const { return _pointIndex; }
    bool validating() const { return _validating; }
    bool canActivate() const { return _pointIndex >= 0 && !_validating; }
    QString activateText() const {
        return _validating ? QStringLiteral("Validando ubicación...") : QStringLiteral("Activar QR Host");
    }

    Q_INVOKABLE void chooseSite(int index);
    Q_INVOKABLE void choosePoint(int index);
    // "Activar QR Host": the location check, then the host page.
    Q_INVOKABLE void activate();
    Q_INVOKABLE void back();

signals:
    void sitesChanged();
    void pointsChanged();
    void activationChanged();

private:
    void _onSites();
    void _onPoints();
    void _onChecked(QrHostProximity outcome);
    void _setValidating(bool validating);

    AttendanceScreensPtr _screens;
    QString _sitesPhase = QStringLiteral("loading");
    QString _sitesError;
    QList<Site> _sites;
    int _siteIndex = -1;
    QString _pointsPhase = QStringLiteral("loading");
    QString _pointsError;
    QList<CheckInPoint> _points;
    int _pointIndex = -1;
    bool _validating = false;
    CheckInPoint _checking;  // the point being checked
};

}  // namespace vxgo
