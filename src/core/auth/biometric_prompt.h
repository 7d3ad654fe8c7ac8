#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace vxgo {

// How the platform should run a verification.
struct BiometricPromptOptions {
    bool useErrorDialogs = true;       // the platform may show its own error dialogs
    bool stickyAuth = true;            // survives the app going to the background
    bool sensitiveTransaction = true;  // marked as a sensitive request
    bool biometricOnly = true;         // no fall-back to the device PIN or password
    bool operator==(const BiometricPromptOptions&) const = default;
};

// The platform refused or failed to answer (locked out, no hardware, not
// enrolled, not implemented on this platform).
class BiometricPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's local user verification.
class BiometricPrompt {
public:
    virtual ~BiometricPrompt() = default;

    // Whether the device can verify its user locally at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Whether biometrics can be checked now (hardware present and enrolled).
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // True when the user was verified. Raises BiometricPlatformError when the
    // platform cannot run the verification.
    virtual QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) = 0;
};

// Desktop Linux has no biometric prompt: nothing is supported and a
// verification is refused as not implemented.
class UnsupportedBiometricPrompt : public BiometricPrompt {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) override;
};

// The prompt of the platform the program runs on.
std::shared_ptr<BiometricPrompt> createPlatformBiometricPrompt();

}  // namespace vxgo
