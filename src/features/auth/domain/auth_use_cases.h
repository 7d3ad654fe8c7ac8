#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>

namespace vxgo {

// The operations the authentication state machine calls; each forwards to
// the repository and answers unchanged.
class AuthUseCases {
public:
    explicit AuthUseCases(std::shared_ptr<AuthRepository> repository);

    QCoro::Task<Result<Session>> login(QString username, QString password);
    QCoro::Task<Result<void>> logout();
    QCoro::Task<Result<std::optional<Session>>> getSession();
    QCoro::Task<bool> isBiometricLockEnabled();
    QCoro::Task<bool> authenticateBiometric();

private:
    std::shared_ptr<AuthRepository> _repository;
};

}  // namespace vxgo
