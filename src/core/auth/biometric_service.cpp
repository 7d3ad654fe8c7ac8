/*
 * Implements a prompt that refuses every verification, and the service that turns a platform's
 * refusal into a plain false for its callers.
 */
#include "core/auth/biometric_service.h"

namespace vxgo {

QCoro::Task<bool> UnsupportedBiometricPrompt::isDeviceSupported() { co_return false; }

QCoro::Task<bool> UnsupportedBiometricPrompt::canCheckBiometrics() { co_return false; }

// The unreachable co_return makes this a coroutine, so the error is kept in the task and raised
// where it is awaited, inside the caller's try.
QCoro::Task<bool> UnsupportedBiometricPrompt::authenticate(QString, BiometricPromptOptions) {
    throw BiometricPlatformError("NotImplemented: no biometric prompt on this platform");
    co_return false;
}

std::shared_ptr<BiometricPrompt> createPlatformBiometricPrompt() {
    return std::make_shared<UnsupportedBiometricPrompt>();
}

BiometricService::BiometricService(std::shared_ptr<BiometricPrompt> prompt) : _prompt(std::move(prompt)) {}

QCoro::Task<bool> BiometricService::isAvailable() {
    // The copy lives in the coroutine's frame and keeps the prompt alive across the awaits, even
    // if the service goes.
    auto prompt = _prompt;
    try {
        if (!co_await prompt->isDeviceSupported()) co_return false;
        co_return co_await prompt->canCheckBiometrics();
    } catch (const BiometricPlatformError&) {
        co_return false;
    }
}

QCoro::Task<bool> BiometricService::authenticate() {
    auto prompt = _prompt;
    try {
        co_return co_await prompt->authenticate(QString::fromUtf8(kReason), BiometricPromptOptions{});
    } catch (const BiometricPlatformError&) {
        // Only platform errors become false; other exceptions reach whoever awaits.
        co_return false;
    }
}

}  // namespace vxgo
