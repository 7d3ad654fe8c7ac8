#include "features/attendance/team/presentation/team_bloc.h"

#include "core/error/error_mapping.h"

namespace vxgo {

TeamBloc::TeamBloc(std::shared_ptr<TeamUseCases> useCases) : Bloc(TeamInitial{}), _useCases(std::move(useCases)) {}

QCoro::Task<> TeamBloc::handle(TeamEvent event) {
    auto& u = *_useCases;
    if (auto* e = std::get_if<TeamUserCreated>(&event))
        return _change(u.createUser(std::move(e->displayName), std::move(e->username), e->isSupervisor));
    if (auto* e = std::get_if<TeamUserActiveToggled>(&event)) return _change(u.setUserActive(std::move(e->userId), e->active));
    if (auto* e = std::get_if<TeamCrewCreated>(&event)) return _change(u.createCrew(std::move(e->name)));
    if (auto* e = std::get_if<TeamSupervisorsAssigned>(&event))
        return _change(u.assignSupervisors(std::move(e->crewId), std::move(e->supervisorIds)));
    return _load();
}

// The machine is kept alive by its running handler, so `this` stays valid
// across the awaits; once closed, its states are not announced. (Awaited
// tasks are held in locals: see "Coroutines and GCC 12" in the README.)
QCoro::Task<> TeamBloc::_load() {
    auto useCases = _useCases;
    emitState(TeamLoading{});
    auto readingUsers = useCases->getUsers();
    const auto users = co_await readingUsers;
    if (users.isFailure()) {
        emitState(TeamError{users.failure().message()});
        co_return;
    }
    auto readingCrews = useCases->getCrews();
    const auto crews = co_await readingCrews;
    if (crews.isFailure()) {
        emitState(TeamError{crews.failure().message()});
        co_return;
    }
    emitState(TeamLoaded{users.value(), crews.value()});
}

QCoro::Task<> TeamBloc::_change(QCoro::Task<Result<void>> change) {
    const auto result = co_await change;
    if (result.isFailure()) {
        emitState(TeamError{result.failure().message()});
        co_return;
    }
    auto reloading = _load();
    co_await reloading;
}

// An error no mapping covers must not leave the team page spinning.
void TeamBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<TeamLoading>(state())) emitState(TeamError{schemes::describe(error)});
}

}  // namespace vxgo
