/*
 * Turns the team state machine's states into rows for the page's models, and the user's actions
 * into events for that machine. _onState copies the loaded lists into `_userList` and `_crewList`,
 * which the row builders and the assign dialog then read. The dialog runs from beginAssign through
 * setAssignSelected to saveAssign or cancelAssign; outside that span there is no selection, and
 * ticking or saving does nothing.
 */
#include "team_view_model.h"

#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "features/attendance/team/presentation/team_bloc.h"

namespace vxgo {

// The navigator is checked before the view model is built, because its constructor already
// requests a load.
void openTeam(const AttendanceScreensPtr& screens) {
    if (!screens->navigator) return;
    screens->navigator->push(new TeamViewModel(screens));
}

TeamViewModel::TeamViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _users(new KeyedListModel({"userId", "displayName", "initial", "isSupervisor", "statusLine", "active"}, "userId",
                                this)),
      _crews(new KeyedListModel({"crewId", "name", "supervisorsLine"}, "crewId", this)),
      _candidates(new KeyedListModel({"userId", "displayName", "username", "selected"}, "userId", this)) {
    // Connected before the load is requested, so that no state it brings is missed.
    connect(_screens->teamBloc.get(), &BlocBase::stateChanged, this, &TeamViewModel::_onState);
    _screens->teamBloc->add(TeamLoadRequested{});
    // The state machine comes from `_screens` and may already hold a state, which no signal would
    // announce, so it is read once here.
    _onState();
}

// Tab 0 is the users and tab 1 the crews; other values are ignored. The create label depends on
// the tab, so both signals go out.
void TeamViewModel::setTab(int tab) {
    if (tab == _tab || tab < 0 || tab > 1) return;
    _tab = tab;
    emit tabChanged();
    emit createLabelChanged();
}

QString TeamViewModel::createLabel() const {
    return _tab == 0 ? QStringLiteral("Crear usuario") : QStringLiteral("Crear cuadrilla");
}

void TeamViewModel::reload() { _screens->teamBloc->add(TeamLoadRequested{}); }

void TeamViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void TeamViewModel::setUserActive(const QString& userId, bool active) {
    // The switch rebinds to its row once toggled, so the row carries the
    // asked state meanwhile; what the service answers replaces it.
    QList<QVariantMap> rows = _users->rows();
    for (auto& row : rows)
        if (row.value(QStringLiteral("userId")).toString() == userId) row.insert(QStringLiteral("active"), active);
    // Only the rows change. `_userList` keeps the loaded value, which is what lets _onState put
    // the switch back after an error.
    _users->setRows(std::move(rows));
    _screens->teamBloc->add(TeamUserActiveToggled{userId, active});
}

void TeamViewModel::_showUsers() {
    QList<QVariantMap> rows;
    for (const auto& user : _userList)
        rows.append(QVariantMap{{QStringLiteral("userId"), user.id},
                                {QStringLiteral("displayName"), user.displayName},
                                {QStringLiteral("initial"), avatarInitial(user.displayName)},
                                {QStringLiteral("isSupervisor"), user.isSupervisor},
                                {QStringLiteral("statusLine"), userStatusLine(user)},
                                {QStringLiteral("active"), user.active}});
    _users->setRows(std::move(rows));
}

// Rebuilds the rows from the candidates fixed by beginAssign and the current ticks; without a
// selection, no row is ticked.
void TeamViewModel::_showCandidates() {
    QList<QVariantMap> rows;
    for (const auto& user : _candidateList)
        rows.append(QVariantMap{{QStringLiteral("userId"), user.id},
                                {QStringLiteral("displayName"), user.displayName},
                                {QStringLiteral("username"), QStringLiteral("@") + user.username},
                                {QStringLiteral("selected"), _selection && _selection->isSelected(user.id)}});
    _candidates->setRows(std::move(rows));
}

// False means a field was empty after trimming and nothing was sent. True means only that the
// event was added: a later failure arrives through _onState.
bool TeamViewModel::createUser(const QString& displayName, const QString& username, bool isSupervisor) {
    const auto input = newUserInput(displayName, username, isSupervisor);
    if (!input) return false;
    _screens->teamBloc->add(TeamUserCreated{input->displayName, input->username, input->isSupervisor});
    return true;
}

bool TeamViewModel::createCrew(const QString& name) {
    const auto crewName = newCrewName(name);
    if (!crewName) return false;
    _screens->teamBloc->add(TeamCrewCreated{*crewName});
    return true;
}

// Starts a fresh selection, replacing one left open. A crew id that matches nothing starts with no
// supervisors ticked.
void TeamViewModel::beginAssign(const QString& crewId) {
    _assignCrew = crewId;
    QStringList current;
    for (const auto& crew : _crewList)
        if (crew.id == crewId) current = crew.supervisorIds;
    _selection.emplace(current);
    // Taken once, when the dialog opens: a reload meanwhile replaces `_userList` but leaves the
    // offered candidates and the ticks alone.
    _candidateList = supervisorCandidates(_userList);
    _showCandidates();
}

void TeamViewModel::setAssignSelected(const QString& userId, bool selected) {
    if (!_selection) return;
    _selection->setSelected(userId, selected);
    // The check box rebinds to its row once ticked.
    _showCandidates();
}

void TeamViewModel::saveAssign() {
    if (!_selection) return;
    _screens->teamBloc->add(TeamSupervisorsAssigned{_assignCrew, _selection->ids()});
    // Must follow the add, since it clears both the crew id and the selection that the event is
    // built from.
    cancelAssign();
}

void TeamViewModel::cancelAssign() {
    _selection.reset();
    _assignCrew.clear();
}

void TeamViewModel::_onState() {
    const auto& state = _screens->teamBloc->state();
    // The old values are kept to tell, further down, whether the phase or the error really
    // changed.
    const Phase before = _phase;
    const QString beforeError = _error;
    if (const auto* loaded = std::get_if<TeamLoaded>(&state)) {
        _phase = Phase::Loaded;
        _error.clear();
        // Stored before _showUsers, which builds its rows from this list.
        _userList = loaded->users;
        _crewList = loaded->crews;
        _showUsers();
        QList<QVariantMap> crews;
        for (const auto& crew : _crewList)
            crews.append(QVariantMap{{QStringLiteral("crewId"), crew.id},
                                     {QStringLiteral("name"), crew.name},
                                     {QStringLiteral("supervisorsLine"), crewSupervisorsLine(crew)}});
        _crews->setRows(std::move(crews));
    } else if (const auto* error = std::get_if<TeamError>(&state)) {
        _phase = Phase::Error;
        _error = error->message;
        // A refused change leaves the users as last loaded: a switch that
        // asked for another state shows the real one again.
        _showUsers();
        // An error already on show with the same text raises no second toast.
        if ((before != _phase || beforeError != _error) && _screens->messages)
            _screens->messages->show(errorToast(_error));
    } else {
        // Covers both TeamInitial and TeamLoading. The rows are left in place, so the last loaded
        // team stays in the models during a reload.
        _phase = Phase::Loading;
        _error.clear();
    }
    _users->setLoading(_phase == Phase::Loading);
    _crews->setLoading(_phase == Phase::Loading);
    // Announced last, so a listener that reads back finds phase, error text and rows already in
    // agreement.
    if (_phase != before) emit phaseChanged();
    if (_error != beforeError) emit errorMessageChanged();
}

}  // namespace vxgo
