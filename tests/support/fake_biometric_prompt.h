#pragma once

#include "core/auth/biometric_prompt.h"

#include <QList>

#include <optional>

namespace vxgo {

// A prompt driven by its owner, for tests and screen previews. Each answer
// may be replaced by an error to raise instead.
class FakeBiometricPrompt : public BiometricPrompt {
public:
    enum class Failure { none, platform, other };

    bool supported = true;
    bool canCheck = true;
    // Answers of successive verifications; when empty, `verified` answers.
    QList<bool> verifications;
    bool verified = true;
    Failure supportFailure = Failure::none;
    Failure verifyFailure = Failure::none;

    int supportChecks = 0;
    int verifyCalls = 0;
    QString lastReason;
    std::optional<BiometricPromptOptions> lastOptions;

    QCoro::Task<bool> isDeviceSupported() override {
        ++supportChecks;
        raise(supportFailure);
        co_return supported;
    }
    QCoro::Task<bool> canCheckBiometrics() override {
        raise(supportFailure);
        co_return canCheck;
    }
    QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) override {
        ++verifyCalls;
        lastReason = reason;
        lastOptions = options;
        raise(verifyFailure);
        if (!verifications.isEmpty()) co_return verifications.takeFirst();
        co_return verified;
    }

private:
    static void raise(Failure failure) {
        if (failure == Failure::platform) throw BiometricPlatformError("NotAvailable");
        if (failure == Failure::other) throw std::logic_error("prompt misuse");
    }
};

}  // namespace vxgo
