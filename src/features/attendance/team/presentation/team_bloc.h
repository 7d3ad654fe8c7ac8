#pragma once

#include "core/bloc/bloc.h"
#include "features/attendance/team/domain/team_use_cases.h"

#include <memory>
#include <variant>

namespace vxgo {

struct TeamLoadRequested {
    bool operator==(const TeamLoadRequested&) const = default;
};
struct TeamUserCreated {
    QString displayName;
    QString username;
    bool isSupervisor = false;
    bool operator==(const TeamUserCreated&) const = default;
};
struct TeamUserActiveToggled {
    QString userId;
    bool active = false;
    bool operator==(const TeamUserActiveToggled&) const = default;
};
struct TeamCrewCreated {
    QString name;
    bool operator==(const TeamCrewCreated&) const = default;
};
struct TeamSupervisorsAssigned {
    QString crewId;
    QStringList supervisorIds;
    bool operator==(const TeamSupervisorsAssigned&) const = default;
};
using TeamEvent = std::variant<TeamLoadRequested, TeamUserCreated, TeamUserActiveToggled, TeamCrewCreated,
                               TeamSupervisorsAssigned>;

struct TeamInitial {
    bool operator==(const TeamInitial&) const = default;
};
struct TeamLoading {
    bool operator==(const TeamLoading&) const = default;
};
struct TeamLoaded {
    QList<AppUser> users;
    QList<Crew> crews;
    bool operator==(const TeamLoaded&) const = default;
};
struct TeamError {
    QString message;
    bool operator==(const TeamError&) const = default;
};
using TeamState = std::variant<TeamInitial, TeamLoading, TeamLoaded, TeamError>;

// Team management: users and crews, and the four changes. A change shows
// no state until it completes; a successful one loads both lists again
// (TeamLoading, then TeamLoaded), a failed one shows TeamError. Handlers
// overlap: two quick toggles run two changes and two loads.
//
//   auto bloc = Bloc<TeamEvent, TeamState>::create<TeamBloc>(useCases);
//   bloc->add(TeamLoadRequested{});  // each time the team page opens
class TeamBloc : public Bloc<TeamEvent, TeamState> {
public:
    explicit TeamBloc(std::shared_ptr<TeamUseCases> useCases);

protected:
    QCoro::Task<> handle(TeamEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _change(QCoro::Task<Result<void>> change);

    std::shared_ptr<TeamUseCases> _useCases;
};

}  // namespace vxgo
