#pragma once

#include "features/attendance/data/attendance_local_datasource.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace vxgo {

class AttendanceRemoteDatasource;

// The stay the service holds open for a worker (it keeps one at most).
struct ServiceOpenStay {
    QString id;                                // its client id, else the service's id
    AttendanceLocalDatasource::OpenStay here;  // what this device has of it
};

// Reads the worker's open stay from their service records of the last 31
// days. One this device has no row for (made on another device, or accepted
// with its answer lost) is stored here as synchronised, so that it shows as
// the stay in progress and can be checked out the usual way; its tenant and
// user fall back to the given ones. If the worker has checked in here since
// it began and that check-in is still on its way, it is stored closed where
// that check-in begins, its check-out queued (see
// AttendanceLocalDatasource::insertIfUnknown). Nothing when none is open. Request,
// answer and store errors pass through (AppException, JsonTypeError,
// DatabaseException).
QCoro::Task<std::optional<ServiceOpenStay>> takeOverServiceOpenStay(std::shared_ptr<AttendanceRemoteDatasource> remote,
                                                                    std::shared_ptr<AttendanceLocalDatasource> local,
                                                                    QDateTime now, QString tenantId, QString userId);

}  // namespace vxgo
