/*
 * Gives the team state machine one object to call and passes each operation on to the repository,
 * adding no checks or error handling of its own; failures arrive in the Result just as the
 * repository answered them.
 */
#pragma once

#include "features/attendance/team/domain/team_repository.h"

#include <memory>

namespace vxgo {

// What the team state machine calls; every operation passes straight
// through to the repository.
class TeamUseCases {
public:
    // The repository is shared and must not be null, since it is used unchecked.
    explicit TeamUseCases(std::shared_ptr<TeamRepository> repository) : _repository(std::move(repository)) {}

    QCoro::Task<Result<QList<AppUser>>> getUsers() { return _repository->getUsers(); }
    QCoro::Task<Result<QList<Crew>>> getCrews() { return _repository->getCrews(); }
    // Names arrive here as given; trimming and the check for empty ones happen earlier, in
    // newUserInput.
    QCoro::Task<Result<void>> createUser(QString displayName, QString username, bool isSupervisor) {
        return _repository->createUser(std::move(displayName), std::move(username), isSupervisor);
    }
    QCoro::Task<Result<void>> createCrew(QString name) { return _repository->createCrew(std::move(name)); }
    QCoro::Task<Result<void>> setUserActive(QString userId, bool active) {
        return _repository->setUserActive(std::move(userId), active);
    }
    QCoro::Task<Result<void>> assignSupervisors(QString crewId, QStringList supervisorIds) {
        return _repository->assignSupervisors(std::move(crewId), std::move(supervisorIds));
    }

private:
    std::shared_ptr<TeamRepository> _repository;
};

}  // namespace vxgo
