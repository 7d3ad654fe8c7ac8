#pragma once

#include "core/error/result.h"
#include "features/attendance/supervision/domain/active_attendance.h"

#include <QCoro/QCoroTask>

namespace vxgo {

class SupervisorRepository {
public:
    virtual ~SupervisorRepository() = default;

    // The open check-ins, in the data source's order.
    virtual QCoro::Task<Result<QList<ActiveAttendance>>> getRecords() = 0;
    virtual QCoro::Task<Result<void>> closeRecord(QString recordId) = 0;
};

}  // namespace vxgo
