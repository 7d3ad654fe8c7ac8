#pragma once

#include "features/attendance/qr_host/data/qr_host_remote_datasource.h"
#include "features/attendance/qr_host/domain/qr_host_repository.h"

#include <memory>

namespace vxgo {

// Both operations by the standard scheme: AuthException → AuthFailure,
// NetworkException → NetworkFailure, other AppException → ServerFailure;
// anything else propagates.
class QrHostRepositoryImpl : public QrHostRepository {
public:
    explicit QrHostRepositoryImpl(std::shared_ptr<QrHostRemoteDatasource> remote);

    QCoro::Task<Result<QrHostSession>> activate(QString checkInPointId) override;
    QCoro::Task<Result<QDateTime>> heartbeat() override;

    // The key bytes of a secret text: its UTF-8 bytes, not decoded in any
    // other way (not hexadecimal, not Base64).
    static QByteArray _decodeSecret(const QString& secret);

private:
    std::shared_ptr<QrHostRemoteDatasource> _remote;
};

}  // namespace vxgo
