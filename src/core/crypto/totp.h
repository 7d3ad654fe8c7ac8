#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace vxgo {

class Clock;

// The QR host's rotating check-in code. Every 10-second step since the Unix
// epoch has its own code: HMAC-SHA-256 keyed with the host's secret over the
// step number written in decimal, as 64 lowercase hexadecimal characters.
// This is not RFC 6238 (no 8-byte counter, no truncation to digits); the
// service checks the same construction with the same secret.
class Totp {
public:
    static constexpr qint64 kStepSeconds = 10;

    // `clock` gives "now" for current() and secondsLeft(); the system clock
    // when none is given.
    explicit Totp(std::shared_ptr<const Clock> clock = nullptr);

    // The code for the step that holds `moment`.
    static QString generate(const QDateTime& moment, const QByteArray& key);

    // The number of the 10-second step that holds `moment` (whole seconds
    // since the epoch, rounded down, divided by 10).
    static qint64 _counter(const QDateTime& moment);

    // The code of one step.
    static QString _digestFor(const QByteArray& key, qint64 step);

    // Seconds until the code after `moment` changes: 10 in the first second
    // of a step down to 1 in its last.
    static int secondsLeftInStep(const QDateTime& moment);

    // The same at the clock's current moment.
    QString current(const QByteArray& key) const;
    int secondsLeft() const;
    QDateTime now() const;

private:
    std::shared_ptr<const Clock> _clock;
};

}  // namespace vxgo
