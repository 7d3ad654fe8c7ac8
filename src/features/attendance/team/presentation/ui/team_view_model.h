#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/team/domain/team_rules.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

namespace vxgo {

// The team page with its two tabs and four dialogs.
class TeamViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    // "loading", "loaded" or "error".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // [{id, displayName, initial, isSupervisor, statusLine, active}]
    Q_PROPERTY(QVariantList users READ users NOTIFY changed)
    // [{id, name, supervisorsLine}]
    Q_PROPERTY(QVariantList crews READ crews NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY tabChanged)
    // The assign dialog: its candidates [{id, displayName, username, selected}].
    Q_PROPERTY(QVariantList assignCandidates READ assignCandidates NOTIFY assignChanged)

public:
    explicit TeamViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    QString phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    QVariantList users() const { return _users; }
    QVariantList crews() const { return _crews; }
    int tab() const { return _tab; }
    void setTab(int tab);
    // "Crear usuario" on the users' tab, "Crear cuadrilla" on the crews'.
    QString createLabel() const;
    QVariantList assignCandidates() const { return _candidates; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();
    Q_INVOKABLE void setUserActive(const QString& userId, bool active);
    // "Crear" of the create dialogs: answers whether the dialog may close
    // (it stays open, without a message, while a field is blank).
    Q_INVOKABLE bool createUser(const QString& displayName, const QString& username, bool isSupervisor);
    Q_INVOKABLE bool createCrew(const QString& name);
    // The assign dialog of one crew: opening it, ticking, saving.
    Q_INVOKABLE void beginAssign(const QString& crewId);
    Q_INVOKABLE void setAssignSelected(const QString& userId, bool selected);
    Q_INVOKABLE void saveAssign();
    Q_INVOKABLE void cancelAssign();

    // What the assign dialog would save now (tests).
    QStringList assignSelection() const { return _selection ? _selection->ids() : QStringList(); }

signals:
    void changed();
    void tabChanged();
    void assignChanged();

private:
    void _onState();

    AttendanceScreensPtr _screens;
    QString _phase = QStringLiteral("loading");
    QString _error;
    QList<AppUser> _userList;
    QList<Crew> _crewList;
    QVariantList _users, _crews, _candidates;
    int _tab = 0;
    QString _assignCrew;
    std::optional<SupervisorSelection> _selection;
};

// Builds the team page's view model and pushes the page.
void openTeam(const AttendanceScreensPtr& screens);

}  // namespace vxgo
