#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QObject>
#include <QQmlEngine>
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
    // "loading", "loaded" or "error".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // One entry per site, in the order the data source gave them:
    // {siteName, badge, records: [{id, userName, subtitle}]}.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    explicit SupervisorDashboardViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    QString displayName() const { return _screens->displayName; }
    bool showTeam() const;
    bool showQrHost() const;
    bool canClose() const;
    QString phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    QVariantList groups() const { return _groups; }
    bool empty() const { return _phase == QLatin1String("loaded") && _groups.isEmpty(); }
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
    void changed();

private:
    void _onState();

    AttendanceScreensPtr _screens;
    QString _phase = QStringLiteral("loading");
    QString _error;
    QVariantList _groups;
};

}  // namespace vxgo
