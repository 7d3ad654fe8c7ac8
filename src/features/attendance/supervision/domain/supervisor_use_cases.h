#pragma once

#include "features/attendance/supervision/domain/supervisor_repository.h"

#include <memory>

namespace vxgo {

// What the supervisor dashboard's state machine calls.
class SupervisorUseCases {
public:
    explicit SupervisorUseCases(std::shared_ptr<SupervisorRepository> repository);

    // The open check-ins grouped by site; a failure passes through.
    QCoro::Task<Result<ActiveAttendanceBySite>> activeBySite();
    QCoro::Task<Result<void>> closeRecord(QString recordId);

    static ActiveAttendanceBySite _groupBySite(const QList<ActiveAttendance>& records);

private:
    std::shared_ptr<SupervisorRepository> _repository;
};

}  // namespace vxgo
