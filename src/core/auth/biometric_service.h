#pragma once

#include "core/auth/biometric_prompt.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vxgo {

// The biometric lock's view of the platform prompt. Platform errors mean
// "no": a device that cannot verify its user never unlocks and never locks.
class BiometricService {
public:
    static constexpr auto kReason = "Verifica tu identidad para continuar";

    explicit BiometricService(std::shared_ptr<BiometricPrompt> prompt);

    // Supported by the device and able to check biometrics now.
    QCoro::Task<bool> isAvailable();
    // True when the user was verified (biometrics only, no PIN fall-back).
    QCoro::Task<bool> authenticate();

private:
    std::shared_ptr<BiometricPrompt> _prompt;
};

}  // namespace vxgo
