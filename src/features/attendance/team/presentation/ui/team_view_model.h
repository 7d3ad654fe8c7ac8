#pragma once

#include "core/models/keyed_list_model.h"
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
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Rows {userId, displayName, initial, isSupervisor, statusLine, active};
    // kept while the next load runs.
    Q_PROPERTY(vxgo::KeyedListModel* users READ usersModel CONSTANT)
    // Rows {crewId, name, supervisorsLine}.
    Q_PROPERTY(vxgo::KeyedListModel* crews READ crewsModel CONSTANT)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY createLabelChanged)
    // The assign dialog's candidates: rows {userId, displayName, username, selected}.
    Q_PROPERTY(vxgo::KeyedListModel* assignCandidates READ assignCandidatesModel CONSTANT)

public:
    enum class Phase { Loading, Loaded, Error };
    Q_ENUM(Phase)

    explicit TeamViewModel(AttendanceScreensPtr screens, QObject* parent = nullptr);

    Phase phase() const { return _phase; }
    QString errorMessage() const { return _error; }
    KeyedListModel* usersModel() const { return _users; }
    KeyedListModel* crewsModel() const { return _crews; }
    KeyedListModel* assignCandidatesModel() const { return _candidates; }
    // The rows as lists (tests).
    QVariantList users() const { return _users->toVariantList(); }
    QVariantList crews() const { return _crews->toVariantList(); }
    QVariantList assignCandidates() const { return _candidates->toVariantList(); }
    int tab() const { return _tab; }
    void setTab(int tab);
    // "Crear usuario" on the users' tab, "Crear cuadrilla" on the crews'.
    QString createLabel() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void back();
    // The switch of a user's row: its row shows the asked state until the
    // answer, and the last loaded one again if the change is refused.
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
    void phaseChanged();
    void errorMessageChanged();
    void tabChanged();
    void createLabelChanged();

private:
    void _onState();
    void _showUsers();
    void _showCandidates();

    AttendanceScreensPtr _screens;
    Phase _phase = Phase::Loading;
    QString _error;
    QList<AppUser> _userList;
    QList<Crew> _crewList;
    KeyedListModel* _users;
    KeyedListModel* _crews;
    KeyedListModel* _candidates;
    QList<AppUser> _candidateList;
    int _tab = 0;
    QString _assignCrew;
    std::optional<SupervisorSelection> _selection;
};

// Builds the team page's view model and pushes the page.
void openTeam(const AttendanceScreensPtr& screens);

}  // namespace vxgo
