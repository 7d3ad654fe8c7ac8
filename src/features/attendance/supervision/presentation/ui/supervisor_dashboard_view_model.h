#pragma once

#include "core/models/keyed_list_model.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/supervision/domain/active_attendance.h"

#include <QObject>
#include <QQmlEngine>
#include <QHash>
#include <QVariantList>

namespace vxgo {

// The supervisor dashboard: who is checked in now, by site, and closing a
// check-in. Every text the page shows is decided here; the page lays out.
class SupervisorDashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool showTeam READ showTeam CONSTANT)
    Q_PROPERTY(bool showQrHost READ showQrHost CONSTANT)
    Q_PROPERTY(bool canClose READ canClose CONSTANT)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // One row per site, in the order the data source gave them, known by
    // the site's name: {siteName, badge, tiles}, where tiles is that site's
    // own model of rows {recordId, userName, subtitle}. Each site keeps its
    // tile model while it is listed, so a reload changes only the tiles
    // that differ, and a site's header and tiles are never rebuilt for a
    // change elsewhere.
    Q_PROPERTY(vxgo::KeyedListModel* groups READ groupsModel CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    enum class Phase { Loading, Loaded, Error };
    Q_ENUM(Phase)

    explicit SupervisorDashboardViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    QString displayName() const { return _screens->displayName; }
    bool showTeam() const;
    bool showQrHost() const;
    bool canClose() const;
    Phase phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    KeyedListModel* groupsModel() const { return _groups; }
    // The groups as a list, each with its tiles as a list (tests).
    QVariantList groups() const;
    bool empty() const { return _phase == Phase::Loaded && _groups->count() == 0; }
    QString emptyText() const { return QStringLiteral("Nadie activo en sitio ahora mismo"); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void openTeam();
    Q_INVOKABLE void openQrHost();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void back();
    // The question of the confirmation dialog.
    Q_INVOKABLE QString confirmText(const QString& userName) const;
    // The confirmation answered yes: closes the check-in, but only while its
    // tile is still on screen (a reload may have taken it away meanwhile).
    // Answers whether the close was sent.
    Q_INVOKABLE bool confirmClose(const QString& recordId);

    // "2 activos".
    static QString badgeText(qsizetype count);
    // "Entrada principal · hace 2h 13m".
    static QString recordSubtitle(const QString& checkInPointName, const QDateTime& checkInAt, const QDateTime& now);

signals:
    void phaseChanged();
    void errorMessageChanged();
    void emptyChanged();

private:
    void _onState();
    void _showGroups(const ActiveAttendanceBySite& bySite, const QDateTime& now);

    AttendanceScreensPtr _screens;
    Phase _phase = Phase::Loading;
    QString _error;
    KeyedListModel* _groups;
    QHash<QString, KeyedListModel*> _tiles;  // by site name; children
};

}  // namespace vxgo
