#include "features/auth/domain/auth_use_cases.h"

namespace vxgo {

// Plain functions handing back the repository's task: nothing here is
// suspended, so nothing here needs to outlive the call.

AuthUseCases::AuthUseCases(std::shared_ptr<AuthRepository> repository) : _repository(std::move(repository)) {}

QCoro::Task<Result<Session>> AuthUseCases::login(QString username, QString password) {
    return _repository->login(std::move(username), std::move(password));
}

QCoro::Task<Result<void>> AuthUseCases::logout() { return _repository->logout(); }

QCoro::Task<Result<std::optional<Session>>> AuthUseCases::getSession() { return _repository->getSession(); }

QCoro::Task<bool> AuthUseCases::isBiometricLockEnabled() { return _repository->isBiometricLockEnabled(); }

QCoro::Task<bool> AuthUseCases::authenticateBiometric() { return _repository->authenticateBiometric(); }

}  // namespace vxgo
