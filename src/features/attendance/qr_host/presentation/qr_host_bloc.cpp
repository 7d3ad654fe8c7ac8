#include "features/attendance/qr_host/presentation/qr_host_bloc.h"

#include "core/error/error_mapping.h"

#include <QTimer>

namespace vxgo {

namespace {

QCoro::Task<> done() { co_return; }

}  // namespace

QrHostBloc::QrHostBloc(std::shared_ptr<QrHostUseCases> useCases, Options options)
    : Bloc(QrHostInitial{}), _useCases(std::move(useCases)), _options(options) {}

QrHostBloc::~QrHostBloc() = default;

void QrHostBloc::onClose() { _stopHeartbeat(); }

bool QrHostBloc::heartbeatRunning() const { return _timer && _timer->isActive(); }

QCoro::Task<> QrHostBloc::handle(QrHostEvent event) {
    if (auto* activate = std::get_if<QrHostActivateRequested>(&event))
        return _activate(std::move(activate->checkInPointId));
    if (std::holds_alternative<QrHostHeartbeatTick>(event)) return _heartbeat();
    // A stop: nothing to await.
    ++_generation;
    _stopHeartbeat();
    emitState(QrHostInitial{});
    return done();
}

// The machine is kept alive by its running handler, so `this` stays valid
// across the awaits. (Awaited tasks are held in locals: see "Coroutines and
// GCC 12" in the README.)
QCoro::Task<> QrHostBloc::_activate(QString checkInPointId) {
    auto useCases = _useCases;
    const quint64 mine = ++_generation;
    emitState(QrHostLoading{});
    auto activating = useCases->activate(std::move(checkInPointId));
    const auto result = co_await activating;
    if (mine != _generation || isClosed()) co_return;
    if (result.isFailure()) {
        // The previous session's heartbeat, if any, keeps ticking without
        // effect: ticks are ignored outside QrHostActive.
        emitState(QrHostError{result.failure().message()});
        co_return;
    }
    emitState(QrHostActive{result.value()});
    _startHeartbeat();
}

QCoro::Task<> QrHostBloc::_heartbeat() {
    if (!std::holds_alternative<QrHostActive>(state())) co_return;
    auto useCases = _useCases;
    auto beating = useCases->heartbeat();
    const auto result = co_await beating;
    if (result.isFailure()) co_return;  // the code stays on screen
    // The session as it is now: a stop meanwhile leaves nothing to renew.
    const auto* active = std::get_if<QrHostActive>(&state());
    if (!active) co_return;
    QrHostSession renewed = active->session;
    renewed.expiresAt = result.value();
    emitState(QrHostActive{std::move(renewed)});
}

void QrHostBloc::_startHeartbeat() {
    if (isClosed()) return;
    _stopHeartbeat();
    if (!_timer) {
        _timer = new QTimer(this);
        connect(_timer, &QTimer::timeout, this, [this] { _onTick(); });
    }
    _timer->start(_options.secondLength * kHeartbeatSeconds);
}

void QrHostBloc::_stopHeartbeat() {
    if (_timer) _timer->stop();
}

void QrHostBloc::_onTick() {
    if (isClosed()) {
        _stopHeartbeat();
        return;
    }
    add(QrHostHeartbeatTick{});
}

// An error no mapping covers must not leave the host page spinning.
void QrHostBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<QrHostLoading>(state())) emitState(QrHostError{schemes::describe(error)});
}

}  // namespace vxgo
