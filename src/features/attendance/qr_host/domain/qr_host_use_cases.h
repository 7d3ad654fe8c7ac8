#pragma once

#include "features/attendance/qr_host/domain/qr_host_repository.h"

#include <memory>

namespace vxgo {

// What the QR host's state machine calls; both pass straight through.
class QrHostUseCases {
public:
    explicit QrHostUseCases(std::shared_ptr<QrHostRepository> repository) : _repository(std::move(repository)) {}

    QCoro::Task<Result<QrHostSession>> activate(QString checkInPointId) {
        return _repository->activate(std::move(checkInPointId));
    }
    QCoro::Task<Result<QDateTime>> heartbeat() { return _repository->heartbeat(); }

private:
    std::shared_ptr<QrHostRepository> _repository;
};

}  // namespace vxgo
