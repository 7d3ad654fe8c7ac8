/*
 * Declares the team operations as asynchronous calls that answer a Result, which keeps the domain
 * independent of where the team is kept.
 */
#pragma once

#include "core/error/result.h"
#include "features/attendance/team/domain/team_member.h"

#include <QCoro/QCoroTask>

namespace vxgo {

class TeamRepository {
public:
    virtual ~TeamRepository() = default;

    virtual QCoro::Task<Result<QList<AppUser>>> getUsers() = 0;
    virtual QCoro::Task<Result<QList<Crew>>> getCrews() = 0;
    // Changes answer only success or failure, so a caller reads the lists again to see the effect.
    virtual QCoro::Task<Result<void>> createUser(QString displayName, QString username, bool isSupervisor) = 0;
    virtual QCoro::Task<Result<void>> createCrew(QString name) = 0;
    virtual QCoro::Task<Result<void>> setUserActive(QString userId, bool active) = 0;
    virtual QCoro::Task<Result<void>> assignSupervisors(QString crewId, QStringList supervisorIds) = 0;
};

}  // namespace vxgo
