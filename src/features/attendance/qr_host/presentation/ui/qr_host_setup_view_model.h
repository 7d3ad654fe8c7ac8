/*
 * Holds the state behind the setup page and the properties through which QML reads it. Getters
 * return a field or work their value out from the fields, so a derived value such as canActivate
 * cannot fall out of step with them. Its signal can, however: a change has to stand between
 * _shown() and _announce(), or bindings keep the old value. The page passes list indexes in, and
 * -1 stands for nothing chosen in both lists.
 */
#pragma once

#include "core/models/keyed_list_model.h"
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
    // The sites' and the chosen site's points' loads.
    Q_PROPERTY(Phase sitesPhase READ sitesPhase NOTIFY sitesPhaseChanged)
    Q_PROPERTY(QString sitesError READ sitesError NOTIFY sitesErrorChanged)
    // The session's sites, by "siteId", with their "name".
    Q_PROPERTY(vxgo::KeyedListModel* sites READ sitesModel CONSTANT)
    Q_PROPERTY(int siteIndex READ siteIndex NOTIFY siteIndexChanged)
    Q_PROPERTY(bool pointsShown READ pointsShown NOTIFY pointsShownChanged)
    Q_PROPERTY(Phase pointsPhase READ pointsPhase NOTIFY pointsPhaseChanged)
    Q_PROPERTY(QString pointsError READ pointsError NOTIFY pointsErrorChanged)
    // The chosen site's check-in points, by "pointId", with their "name".
    Q_PROPERTY(vxgo::KeyedListModel* points READ pointsModel CONSTANT)
    Q_PROPERTY(bool pointsEmpty READ pointsEmpty NOTIFY pointsEmptyChanged)
    Q_PROPERTY(QString pointsEmptyText READ pointsEmptyText CONSTANT)
    Q_PROPERTY(int pointIndex READ pointIndex NOTIFY pointIndexChanged)
    Q_PROPERTY(bool validating READ validating NOTIFY validatingChanged)
    Q_PROPERTY(bool canActivate READ canActivate NOTIFY canActivateChanged)
    Q_PROPERTY(QString activateText READ activateText NOTIFY activateTextChanged)

public:
    // The two loads, sites and points, each have a phase of their own and move through these
    // values independently.
    enum class Phase { Loading, Loaded, Error };
    Q_ENUM(Phase)

    explicit QrHostSetupViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    Phase sitesPhase() const { return _sitesPhase; }
    QString sitesError() const { return _sitesError; }
    KeyedListModel* sitesModel() const { return _sitesModel; }
    // Built anew on each call in the order of _sites, so a position here is the index chooseSite()
    // takes.
    QStringList siteNames() const;
    int siteIndex() const { return _siteIndex; }
    bool pointsShown() const { return _siteIndex >= 0; }
    Phase pointsPhase() const { return _pointsPhase; }
    QString pointsError() const { return _pointsError; }
    KeyedListModel* pointsModel() const { return _pointsModel; }
    QStringList pointNames() const;
    // Needs the Loaded phase: a list that is empty while loading or after an error must not read
    // as a site without points.
    bool pointsEmpty() const { return _pointsPhase == Phase::Loaded && _points.isEmpty(); }
    QString pointsEmptyText() const { return QStringLiteral("No hay puntos de control en este sitio"); }
    int pointIndex() const { return _pointIndex; }
    bool validating() const { return _validating; }
    // A true result also means _pointIndex fits _points, which activate() relies on when it picks
    // the point.
    bool canActivate() const { return _pointIndex >= 0 && !_validating; }
    QString activateText() const {
        return _validating ? QStringLiteral("Validando ubicación...") : QStringLiteral("Activar QR Host");
    }

    // An index outside the list is ignored, so passing -1 does not clear the choice.
    Q_INVOKABLE void chooseSite(int index);
    Q_INVOKABLE void choosePoint(int index);
    // "Activar QR Host": the location check, then the host page.
    Q_INVOKABLE void activate();
    Q_INVOKABLE void back();

signals:
    void sitesPhaseChanged();
    void sitesErrorChanged();
    // Sent for new names under an unchanged index as well; pointIndexChanged follows the same
    // rule.
    void siteIndexChanged();
    void pointsShownChanged();
    void pointsPhaseChanged();
    void pointsErrorChanged();
    void pointsEmptyChanged();
    void pointIndexChanged();
    void validatingChanged();
    void canActivateChanged();
    void activateTextChanged();

private:
    // What the page shows, to announce only the properties a change touched.
    struct Shown {
        Phase sitesPhase;
        QString sitesError;
        // The names are no property themselves; they are compared so that a changed list announces
        // its index again.
        QStringList siteNames;
        int siteIndex;
        bool pointsShown;
        Phase pointsPhase;
        QString pointsError;
        QStringList pointNames;
        bool pointsEmpty;
        int pointIndex;
        bool validating;
        bool canActivate;
        QString activateText;
    };
    Shown _shown() const;
    void _announce(const Shown& before);

    void _onSites();
    void _onPoints();
    // Only one check runs at a time, so _checking is still the point this outcome belongs to.
    void _onChecked(QrHostProximity outcome);
    void _setValidating(bool validating);

    AttendanceScreensPtr _screens;
    Phase _sitesPhase = Phase::Loading;
    QString _sitesError;
    QList<Site> _sites;
    // A child of this object, filled from _sites by _announce(), so it shows the old rows until
    // that call.
    KeyedListModel* _sitesModel;
    // Either -1 or a valid position in _sites. Code that replaces the list must set this too, as
    // _onSites() uses it on the old list without a range check.
    int _siteIndex = -1;
    // Also Loading before a site is chosen, a case the page can tell apart by pointsShown.
    Phase _pointsPhase = Phase::Loading;
    QString _pointsError;
    QList<CheckInPoint> _points;
    KeyedListModel* _pointsModel;
    // Follows the same rule with _points, and returns to -1 when another site is chosen.
    int _pointIndex = -1;
    bool _validating = false;
    CheckInPoint _checking;  // the point being checked
};

}  // namespace vxgo
