#pragma once

#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/domain/attendance_repository.h"

#include <functional>
#include <memory>

namespace vxgo {

class Clock;

// Decides, for every attendance action, what goes to the service, what is
// stored here and what the caller is told.
//
// Check-in is online first: the service's answer is stored as a synchronised
// record; a NetworkException stores the record together with a "check_in"
// outbox entry (the request body, unchanged) and succeeds. 401 gives
// AuthFailure, other service refusals ServerFailure, and neither stores
// anything. Check-out is always local first with a "check_out" entry.
class AttendanceRepositoryImpl : public AttendanceRepository {
public:
    // A random UUID version 4 in its 36-character text form.
    using UuidGenerator = std::function<QString()>;
    static QString randomUuid();

    AttendanceRepositoryImpl(std::shared_ptr<AttendanceLocalDatasource> local,
                             std::shared_ptr<AttendanceRemoteDatasource> remote, UuidGenerator uuid = randomUuid,
                             std::shared_ptr<const Clock> clock = nullptr);

    QCoro::Task<Result<AttendanceRecord>> checkIn(CheckInRequest request) override;
    QCoro::Task<Result<AttendanceRecord>> checkInWithFace(CheckInRequest request) override;
    // Every error becomes a CacheFailure.
    QCoro::Task<Result<AttendanceRecord>> checkOut(QString recordId) override;
    // Local scheme: AppException → CacheFailure; database errors pass.
    QCoro::Task<Result<std::optional<AttendanceRecord>>> getActiveRecord(QString siteId, QString userId) override;
    // The local read maps by the local scheme; a service answer that cannot
    // be read as records reaches the caller.
    QCoro::Task<Result<QList<AttendanceRecord>>> getHistory(QDateTime from, QDateTime to, QString userId,
                                                            int limit = kHistoryLimit) override;

    struct Collaborators {
        std::shared_ptr<AttendanceLocalDatasource> local;
        std::shared_ptr<AttendanceRemoteDatasource> remote;
        UuidGenerator uuid;
        std::shared_ptr<const Clock> clock;
    };

private:
    Collaborators _c;
};

}  // namespace vxgo
