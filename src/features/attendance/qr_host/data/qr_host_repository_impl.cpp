/*
 * Turns the data source's answers into domain sessions. Both operations run inside guarded, which
 * applies the standard mapping of exceptions to failures, so callers read a Result.
 */
#include "features/attendance/qr_host/data/qr_host_repository_impl.h"

#include "core/error/error_mapping.h"

namespace vxgo {

namespace {

QCoro::Task<QrHostSession> startSession(std::shared_ptr<QrHostRemoteDatasource> remote, QString checkInPointId) {
    // Copied, not moved: the id is needed again after the wait, because the answer does not carry
    // it as a field.
    auto starting = remote->startSession(checkInPointId);
    const auto answer = co_await starting;
    co_return QrHostSession{answer.id, checkInPointId, QrHostRepositoryImpl::_decodeSecret(answer.secret),
                            answer.expiresAt};
}

}  // namespace

QrHostRepositoryImpl::QrHostRepositoryImpl(std::shared_ptr<QrHostRemoteDatasource> remote)
    : _remote(std::move(remote)) {}

QCoro::Task<Result<QrHostSession>> QrHostRepositoryImpl::activate(QString checkInPointId) {
    return guarded(schemes::standard, startSession(_remote, std::move(checkInPointId)));
}

QCoro::Task<Result<QDateTime>> QrHostRepositoryImpl::heartbeat() {
    return guarded(schemes::standard, _remote->heartbeat());
}

QByteArray QrHostRepositoryImpl::_decodeSecret(const QString& secret) { return secret.toUtf8(); }

}  // namespace vxgo
