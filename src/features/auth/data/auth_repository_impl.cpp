#include "features/auth/data/auth_repository_impl.h"

#include "core/auth/biometric_service.h"
#include "core/error/error_mapping.h"
#include "features/auth/data/auth_local_datasource.h"
#include "features/auth/data/auth_remote_datasource.h"

#include <QLoggingCategory>

namespace vxgo {

namespace {

Q_LOGGING_CATEGORY(lcAuth, "vxgo.auth", QtCriticalMsg)

QCoro::Task<Session> signIn(std::shared_ptr<AuthRemoteDatasource> remote, std::shared_ptr<AuthLocalDatasource> local,
                            std::shared_ptr<BiometricService> biometric, QString username, QString password) {
    Session session = co_await remote->login(std::move(username), std::move(password));

    // The service's current rights win over the token's, even when empty.
    // Any failure here is deliberately silent: the token's claims still hold.
    std::optional<MeAnswer> me;
    try {
        me = co_await remote->fetchMe(session.accessToken);
    } catch (const std::exception& e) {
        qCWarning(lcAuth) << "rights lookup failed, keeping the token's:" << e.what();
    } catch (...) {
        qCWarning(lcAuth) << "rights lookup failed, keeping the token's";
    }
    if (me) session = session.withRights(me->permissions, me->apps);

    std::exception_ptr error;
    try {
        co_await local->saveSession(session);
        const bool available = co_await biometric->isAvailable();
        co_await local->setBiometricEnabled(available);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // This sign-in is reported as failed, so a session written in part
        // must not be restored at the next start. The store is already
        // failing, so taking it back is best effort.
        try {
            co_await local->clearSession();
        } catch (...) {
        }
        std::rethrow_exception(error);
    }
    co_return session;
}

}  // namespace

AuthRepositoryImpl::AuthRepositoryImpl(std::shared_ptr<AuthRemoteDatasource> remote,
                                       std::shared_ptr<AuthLocalDatasource> local,
                                       std::shared_ptr<BiometricService> biometric)
    : _remote(std::move(remote)), _local(std::move(local)), _biometric(std::move(biometric)) {}

QCoro::Task<Result<Session>> AuthRepositoryImpl::login(QString username, QString password) {
    return guarded<Session>(schemes::standard,
                            signIn(_remote, _local, _biometric, std::move(username), std::move(password)));
}

QCoro::Task<Result<void>> AuthRepositoryImpl::logout() { return guarded<void>(schemes::local, _local->clearAll()); }

QCoro::Task<Result<std::optional<Session>>> AuthRepositoryImpl::getSession() {
    return guarded<std::optional<Session>>(schemes::local, _local->getSession());
}

QCoro::Task<bool> AuthRepositoryImpl::isBiometricLockEnabled() {
    auto local = _local;
    auto biometric = _biometric;
    if (!co_await local->isBiometricEnabled()) co_return false;
    co_return co_await biometric->isAvailable();
}

QCoro::Task<bool> AuthRepositoryImpl::authenticateBiometric() { return _biometric->authenticate(); }

}  // namespace vxgo
