#include "team_view_model.h"

#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "features/attendance/team/presentation/team_bloc.h"

namespace vxgo {

void openTeam(const AttendanceScreensPtr& screens) {
    if (!screens->navigator) return;
    screens->navigator->push(new TeamViewModel(screens));
}

TeamViewModel::TeamViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent), _screens(std::move(screens)) {
    connect(_screens->teamBloc.get(), &BlocBase::stateChanged, this, &TeamViewModel::_onState);
    _screens->teamBloc->add(TeamLoadRequested{});
    _onState();
}

void TeamViewModel::setTab(int tab) {
    if (tab == _tab || tab < 0 || tab > 1) return;
    _tab = tab;
    emit tabChanged();
}

QString TeamViewModel::createLabel() const {
    return _tab == 0 ? QStringLiteral("Crear usuario") : QStringLiteral("Crear cuadrilla");
}

void TeamViewModel::reload() { _screens->teamBloc->add(TeamLoadRequested{}); }

void TeamViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void TeamViewModel::setUserActive(const QString& userId, bool active) {
    _screens->teamBloc->add(TeamUserActiveToggled{userId, active});
}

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

void TeamViewModel::beginAssign(const QString& crewId) {
    _assignCrew = crewId;
    QStringList current;
    for (const auto& crew : _crewList)
        if (crew.id == crewId) current = crew.supervisorIds;
    _selection.emplace(current);
    _candidates.clear();
    for (const auto& user : supervisorCandidates(_userList))
        _candidates.append(QVariantMap{{QStringLiteral("id"), user.id},
                                       {QStringLiteral("displayName"), user.displayName},
                                       {QStringLiteral("username"), QStringLiteral("@") + user.username},
                                       {QStringLiteral("selected"), _selection->isSelected(user.id)}});
    emit assignChanged();
}

void TeamViewModel::setAssignSelected(const QString& userId, bool selected) {
    if (_selection) _selection->setSelected(userId, selected);
}

void TeamViewModel::saveAssign() {
    if (!_selection) return;
    _screens->teamBloc->add(TeamSupervisorsAssigned{_assignCrew, _selection->ids()});
    cancelAssign();
}

void TeamViewModel::cancelAssign() {
    _selection.reset();
    _assignCrew.clear();
}

void TeamViewModel::_onState() {
    const auto& state = _screens->teamBloc->state();
    const QString before = _phase;
    const QString beforeError = _error;
    _error.clear();
    if (const auto* loaded = std::get_if<TeamLoaded>(&state)) {
        _phase = QStringLiteral("loaded");
        _userList = loaded->users;
        _crewList = loaded->crews;
        _users.clear();
        for (const auto& user : _userList)
            _users.append(QVariantMap{{QStringLiteral("id"), user.id},
                                      {QStringLiteral("displayName"), user.displayName},
                                      {QStringLiteral("initial"), avatarInitial(user.displayName)},
                                      {QStringLiteral("isSupervisor"), user.isSupervisor},
                                      {QStringLiteral("statusLine"), userStatusLine(user)},
                                      {QStringLiteral("active"), user.active}});
        _crews.clear();
        for (const auto& crew : _crewList)
            _crews.append(QVariantMap{{QStringLiteral("id"), crew.id},
                                      {QStringLiteral("name"), crew.name},
                                      {QStringLiteral("supervisorsLine"), crewSupervisorsLine(crew)}});
    } else if (const auto* error = std::get_if<TeamError>(&state)) {
        _phase = QStringLiteral("error");
        _error = error->message;
        if ((before != _phase || beforeError != _error) && _screens->messages)
            _screens->messages->show(errorToast(_error));
    } else {
        _phase = QStringLiteral("loading");
    }
    emit changed();
}

}  // namespace vxgo
