/*
 * Plays the host service in memory. Each public call hands the shared state to a static coroutine,
 * which waits on a timer for the configured delay and then answers with an expiry counted from the
 * clock. No session is recorded, so a heartbeat gives a fresh expiry even when none was started.
 */
#include "features/attendance/qr_host/data/qr_host_remote_datasource.h"

#include "core/platform/clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vxgo {

namespace {

// A precise timer: a coarse one may fire a little early.
QCoro::Task<> pause(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

}  // namespace

// Fixed once built and only read afterwards, so overlapping calls can share it.
struct QrHostRemoteDatasourceMock::State {
    QString secret;
    std::shared_ptr<const Clock> clock;
    Options options;
};

QrHostRemoteDatasourceMock::QrHostRemoteDatasourceMock(QString secret, std::shared_ptr<const Clock> clock,
                                                       Options options)
    : _state(std::make_shared<const State>(
          State{std::move(secret), clock ? std::move(clock) : std::make_shared<SystemClock>(), options})) {}

QCoro::Task<QrHostSessionStart> QrHostRemoteDatasourceMock::_start(std::shared_ptr<const State> state,
                                                                 QString checkInPointId) {
    auto waiting = pause(state->options.startDelay);
    co_await waiting;
    // The clock is read after the wait, so the expiry counts from the answer: asked at 10:00:00
    // with a 250 ms delay, a session runs until about 10:30:00.25.
    co_return QrHostSessionStart{QStringLiteral("mock-session-") + checkInPointId, state->secret,
                                 state->clock->now().addSecs(kSessionSeconds)};
}

QCoro::Task<QDateTime> QrHostRemoteDatasourceMock::_heartbeat(std::shared_ptr<const State> state) {
    auto waiting = pause(state->options.heartbeatDelay);
    co_await waiting;
    co_return state->clock->now().addSecs(kSessionSeconds);
}

QCoro::Task<QrHostSessionStart> QrHostRemoteDatasourceMock::startSession(QString checkInPointId) {
    return _start(_state, std::move(checkInPointId));
}

QCoro::Task<QDateTime> QrHostRemoteDatasourceMock::heartbeat() { return _heartbeat(_state); }

}  // namespace vxgo
