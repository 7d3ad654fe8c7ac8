#include "core/crypto/totp.h"

#include "core/platform/clock.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace vxgo {

namespace {

// Division rounding towards minus infinity. Moments before the epoch never
// occur in practice, but the service rounds the same way, so both sides
// agree on every moment.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

qint64 wholeSeconds(const QDateTime& moment) { return floorDiv(moment.toMSecsSinceEpoch(), 1000); }

}  // namespace

Totp::Totp(std::shared_ptr<const Clock> clock)
    : _clock(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QString Totp::generate(const QDateTime& moment, const QByteArray& key) { return _digestFor(key, _counter(moment)); }

qint64 Totp::_counter(const QDateTime& moment) { return floorDiv(wholeSeconds(moment), kStepSeconds); }

QString Totp::_digestFor(const QByteArray& key, qint64 step) {
    // HMAC itself replaces a key longer than the 64-byte block by its digest.
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray::number(step), key, QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex());
}

int Totp::secondsLeftInStep(const QDateTime& moment) {
    const qint64 intoStep = wholeSeconds(moment) - _counter(moment) * kStepSeconds;
    return int(kStepSeconds - intoStep);
}

QString Totp::current(const QByteArray& key) const { return generate(now(), key); }

int Totp::secondsLeft() const { return secondsLeftInStep(now()); }

QDateTime Totp::now() const { return _clock->now(); }

}  // namespace vxgo
