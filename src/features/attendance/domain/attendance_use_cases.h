#pragma once

#include "features/attendance/domain/attendance_repository.h"
#include "features/attendance/domain/check_in_request.h"

#include <memory>

namespace vxgo {

// What the attendance state machines call.
class AttendanceUseCases {
public:
    explicit AttendanceUseCases(std::shared_ptr<AttendanceRepository> repository);

    // A face check-in when a selfie is given, else a plain GPS check-in.
    QCoro::Task<Result<AttendanceRecord>> checkInWithGps(GpsCheckIn request);
    // No position is sent with a QR check-in.
    QCoro::Task<Result<AttendanceRecord>> checkInWithQr(QrCheckIn request);
    QCoro::Task<Result<AttendanceRecord>> checkOut(QString recordId);
    QCoro::Task<Result<std::optional<AttendanceRecord>>> getActiveRecord(QString siteId, QString userId);
    QCoro::Task<Result<QList<AttendanceRecord>>> getHistory(QDateTime from, QDateTime to, QString userId);

private:
    std::shared_ptr<AttendanceRepository> _repository;
};

}  // namespace vxgo
