#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>

namespace vxgo {

class Clock;

// What the data source answers when a host session starts.
struct QrHostSessionStart {
    QString id;
    QString secret;  // the code's key, as text
    QDateTime expiresAt;
    bool operator==(const QrHostSessionStart&) const = default;
};

class QrHostRemoteDatasource {
public:
    virtual ~QrHostRemoteDatasource() = default;

    virtual QCoro::Task<QrHostSessionStart> startSession(QString checkInPointId) = 0;
    // The running session's new expiry.
    virtual QCoro::Task<QDateTime> heartbeat() = 0;
};

// The substitute's simulated delays.
struct QrHostMockOptions {
    std::chrono::milliseconds startDelay{250};
    std::chrono::milliseconds heartbeatDelay{100};
};

// The in-memory stand-in used in this system: every session is granted for
// 30 minutes with the same shared secret, the one the service checks codes
// with (the QR secret setting). It never fails.
//
// Its coroutines keep what they need alive themselves, so the substitute
// may go away while one of them waits.
class QrHostRemoteDatasourceMock : public QrHostRemoteDatasource {
public:
    static constexpr qint64 kSessionSeconds = 1800;

    using Options = QrHostMockOptions;

    // `secret` is the QR secret setting (Settings::qrSecret). `clock` gives
    // the moment expiries count from; the system clock when none is given.
    explicit QrHostRemoteDatasourceMock(QString secret, std::shared_ptr<const Clock> clock = nullptr,
                                        Options options = {});

    QCoro::Task<QrHostSessionStart> startSession(QString checkInPointId) override;
    QCoro::Task<QDateTime> heartbeat() override;

private:
    struct State;
    static QCoro::Task<QrHostSessionStart> _start(std::shared_ptr<const State> state, QString checkInPointId);
    static QCoro::Task<QDateTime> _heartbeat(std::shared_ptr<const State> state);

    std::shared_ptr<const State> _state;
};

}  // namespace vxgo
