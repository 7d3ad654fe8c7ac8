#pragma once

#include "features/attendance/supervision/data/supervisor_remote_datasource.h"
#include "features/attendance/supervision/domain/supervisor_repository.h"

#include <memory>

namespace vxgo {

// Both operations by the standard scheme: AuthException → AuthFailure,
// NetworkException → NetworkFailure, other AppException → ServerFailure;
// anything else propagates.
class SupervisorRepositoryImpl : public SupervisorRepository {
public:
    explicit SupervisorRepositoryImpl(std::shared_ptr<SupervisorRemoteDatasource> remote);

    QCoro::Task<Result<QList<ActiveAttendance>>> getRecords() override;
    QCoro::Task<Result<void>> closeRecord(QString recordId) override;

private:
    std::shared_ptr<SupervisorRemoteDatasource> _remote;
};

}  // namespace vxgo
