#pragma once

#include "features/auth/domain/auth_repository.h"

#include <memory>

namespace vxgo {

class AuthLocalDatasource;
class AuthRemoteDatasource;
class BiometricService;

class AuthRepositoryImpl : public AuthRepository {
public:
    AuthRepositoryImpl(std::shared_ptr<AuthRemoteDatasource> remote, std::shared_ptr<AuthLocalDatasource> local,
                       std::shared_ptr<BiometricService> biometric);

    // Signs in, completes the rights from "me" (silently keeping the token's
    // when that fails), stores the session and switches the biometric lock
    // to what the device can do. Standard mapping.
    QCoro::Task<Result<Session>> login(QString username, QString password) override;
    // Deletes every stored entry, the tenant's included. Local mapping.
    QCoro::Task<Result<void>> logout() override;
    QCoro::Task<Result<std::optional<Session>>> getSession() override;
    // On only when switched on and the device can still verify biometrics.
    QCoro::Task<bool> isBiometricLockEnabled() override;
    QCoro::Task<bool> authenticateBiometric() override;

private:
    std::shared_ptr<AuthRemoteDatasource> _remote;
    std::shared_ptr<AuthLocalDatasource> _local;
    std::shared_ptr<BiometricService> _biometric;
};

}  // namespace vxgo
