/*
 * Implements the domain's team operations on top of a data source, translating its exceptions into
 * results so that callers check a value instead of catching.
 */
#pragma once

#include "features/attendance/team/data/team_remote_datasource.h"
#include "features/attendance/team/domain/team_repository.h"

#include <memory>

namespace vxgo {

// Every operation by the standard scheme (`_guard`): AuthException →
// AuthFailure, NetworkException → NetworkFailure, other AppException →
// ServerFailure; anything else propagates.
class TeamRepositoryImpl : public TeamRepository {
public:
    explicit TeamRepositoryImpl(std::shared_ptr<TeamRemoteDatasource> remote);

    QCoro::Task<Result<QList<AppUser>>> getUsers() override;
    QCoro::Task<Result<QList<Crew>>> getCrews() override;
    QCoro::Task<Result<void>> createUser(QString displayName, QString username, bool isSupervisor) override;
    QCoro::Task<Result<void>> createCrew(QString name) override;
    QCoro::Task<Result<void>> setUserActive(QString userId, bool active) override;
    QCoro::Task<Result<void>> assignSupervisors(QString crewId, QStringList supervisorIds) override;

private:
    // Static because it works on the task alone; a new operation should go through it too, or its
    // exceptions would reach callers unmapped.
    template <class T>
    static QCoro::Task<Result<T>> _guard(QCoro::Task<T> call);

    // Must not be null: the operations use it without a check.
    std::shared_ptr<TeamRemoteDatasource> _remote;
};

}  // namespace vxgo
