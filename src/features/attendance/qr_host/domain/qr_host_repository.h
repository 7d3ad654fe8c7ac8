/*
 * The boundary between the QR host's use cases and its data: failures that the implementation maps
 * arrive inside a Result.
 */
#pragma once

#include "core/error/result.h"
#include "features/attendance/qr_host/domain/qr_host_session.h"

#include <QCoro/QCoroTask>

namespace vxgo {

class QrHostRepository {
public:
    virtual ~QrHostRepository() = default;

    virtual QCoro::Task<Result<QrHostSession>> activate(QString checkInPointId) = 0;
    // The session's new expiry.
    virtual QCoro::Task<Result<QDateTime>> heartbeat() = 0;
};

}  // namespace vxgo
