#pragma once

#include "core/error/result.h"
#include "features/attendance/domain/attendance_record.h"
#include "features/attendance/domain/check_in_request.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

namespace vxgo {

class AttendanceRepository {
public:
    static constexpr int kHistoryLimit = 200;

    virtual ~AttendanceRepository() = default;

    // Online first; without a connection the record is stored with a
    // "check_in" outbox entry and the check-in succeeds.
    virtual QCoro::Task<Result<AttendanceRecord>> checkIn(CheckInRequest request) = 0;
    // Online only; without a connection it becomes a plain GPS check-in.
    // The request carries the photograph, the liveness flag and the position.
    virtual QCoro::Task<Result<AttendanceRecord>> checkInWithFace(CheckInRequest request) = 0;
    // Always local first, with a "check_out" outbox entry.
    virtual QCoro::Task<Result<AttendanceRecord>> checkOut(QString recordId) = 0;
    virtual QCoro::Task<Result<std::optional<AttendanceRecord>>> getActiveRecord(QString siteId, QString userId) = 0;
    // The service's records plus the local ones it has not seen, newest
    // first; the local ones alone when the service cannot answer.
    virtual QCoro::Task<Result<QList<AttendanceRecord>>> getHistory(QDateTime from, QDateTime to, QString userId,
                                                                    int limit = kHistoryLimit) = 0;
};

}  // namespace vxgo
