#pragma once

#include "core/bloc/bloc.h"
#include "features/attendance/qr_host/domain/qr_host_use_cases.h"

#include <chrono>
#include <memory>
#include <variant>

class QTimer;

namespace vxgo {

struct QrHostActivateRequested {
    QString checkInPointId;
    bool operator==(const QrHostActivateRequested&) const = default;
};
struct QrHostHeartbeatTick {
    bool operator==(const QrHostHeartbeatTick&) const = default;
};
struct QrHostStopRequested {
    bool operator==(const QrHostStopRequested&) const = default;
};
using QrHostEvent = std::variant<QrHostActivateRequested, QrHostHeartbeatTick, QrHostStopRequested>;

struct QrHostInitial {
    bool operator==(const QrHostInitial&) const = default;
};
struct QrHostLoading {
    bool operator==(const QrHostLoading&) const = default;
};
struct QrHostActive {
    QrHostSession session;
    bool operator==(const QrHostActive&) const = default;
};
struct QrHostError {
    QString message;
    bool operator==(const QrHostError&) const = default;
};
using QrHostState = std::variant<QrHostInitial, QrHostLoading, QrHostActive, QrHostError>;

struct QrHostBlocOptions {
    // How long one second lasts (tests shorten it).
    std::chrono::milliseconds secondLength{1000};
};

// The QR host mode of a session: activation for one check-in point, then a
// heartbeat every 60 seconds until a stop, a new activation or the end of
// the session. The expiry follows the heartbeats but is never compared with
// the clock: the code is shown as long as the state is QrHostActive. A
// failed heartbeat changes nothing.
//
// Only the newest activation or stop decides: an activation that answers
// after a stop (or after a later activation) is dropped, so "Detener" is
// never undone by a slow answer.
//
//   auto bloc = Bloc<QrHostEvent, QrHostState>::create<QrHostBloc>(useCases);
//   bloc->add(QrHostActivateRequested{point.id});
//   ...
//   bloc->close();  // at the end of the session: stops the heartbeat
class QrHostBloc : public Bloc<QrHostEvent, QrHostState> {
public:
    static constexpr int kHeartbeatSeconds = 60;

    using Options = QrHostBlocOptions;

    explicit QrHostBloc(std::shared_ptr<QrHostUseCases> useCases, Options options = {});
    ~QrHostBloc() override;

    // Whether the heartbeat timer runs (tests, diagnostics).
    bool heartbeatRunning() const;

protected:
    QCoro::Task<> handle(QrHostEvent event) override;
    void onHandlerError(const std::exception_ptr& error) override;
    // Closing stops the heartbeat at once.
    void onClose() override;

private:
    QCoro::Task<> _activate(QString checkInPointId);
    QCoro::Task<> _heartbeat();
    void _startHeartbeat();
    void _stopHeartbeat();
    void _onTick();

    std::shared_ptr<QrHostUseCases> _useCases;
    Options _options;
    QTimer* _timer = nullptr;  // a child: it goes with the machine
    quint64 _generation = 0;   // counts activations and stops
};

}  // namespace vxgo
