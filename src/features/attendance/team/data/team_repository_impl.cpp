/*
 * Forwards each team operation to the data source and wraps the task it returns, so a mapped
 * exception reaches the caller as a failed Result. Arguments are moved along, as they are not
 * needed here afterwards.
 */
#include "features/attendance/team/data/team_repository_impl.h"

#include "core/error/error_mapping.h"

namespace vxgo {

// T comes from the task: a Task of QList<Crew> answers Result<QList<Crew>>, and a plain Task<>
// answers Result<void>. The body can stay in this source file because its uses are all here.
template <class T>
QCoro::Task<Result<T>> TeamRepositoryImpl::_guard(QCoro::Task<T> call) {
    return guarded(schemes::standard, std::move(call));
}

TeamRepositoryImpl::TeamRepositoryImpl(std::shared_ptr<TeamRemoteDatasource> remote) : _remote(std::move(remote)) {}

QCoro::Task<Result<QList<AppUser>>> TeamRepositoryImpl::getUsers() { return _guard(_remote->getUsers()); }

QCoro::Task<Result<QList<Crew>>> TeamRepositoryImpl::getCrews() { return _guard(_remote->getCrews()); }

QCoro::Task<Result<void>> TeamRepositoryImpl::createUser(QString displayName, QString username, bool isSupervisor) {
    return _guard(_remote->createUser(std::move(displayName), std::move(username), isSupervisor));
}

QCoro::Task<Result<void>> TeamRepositoryImpl::createCrew(QString name) {
    return _guard(_remote->createCrew(std::move(name)));
}

QCoro::Task<Result<void>> TeamRepositoryImpl::setUserActive(QString userId, bool active) {
    return _guard(_remote->setUserActive(std::move(userId), active));
}

QCoro::Task<Result<void>> TeamRepositoryImpl::assignSupervisors(QString crewId, QStringList supervisorIds) {
    return _guard(_remote->assignSupervisors(std::move(crewId), std::move(supervisorIds)));
}

}  // namespace vxgo
