#pragma once

#include "core/error/result.h"
#include "features/auth/domain/session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vxgo {

// Sign-in, sign-out, the stored session and the biometric lock.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<Result<Session>> login(QString username, QString password) = 0;
    virtual QCoro::Task<Result<void>> logout() = 0;
    virtual QCoro::Task<Result<std::optional<Session>>> getSession() = 0;
    // Plain answers: errors of these two reach the caller.
    virtual QCoro::Task<bool> isBiometricLockEnabled() = 0;
    virtual QCoro::Task<bool> authenticateBiometric() = 0;
};

}  // namespace vxgo
