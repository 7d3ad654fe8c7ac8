/*
 * Serves a fixed list of open check-ins from memory after a simulated delay, leaving out those
 * closed so far. Each public method passes the shared state to a static coroutine: a read rebuilds
 * the records from the clock's time, and a close adds an id to the set that later reads filter by.
 */
#include "features/attendance/supervision/data/supervisor_remote_datasource.h"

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

ActiveAttendance record(const char* id, const char* userId, const char* userName, const char* siteId,
                        const char* siteName, const char* pointName, const QDateTime& checkInAt) {
    // UTF-8 keeps the accents of the names; the empty last field marks the check-in as still open.
    return ActiveAttendance{QString::fromUtf8(id),       QString::fromUtf8(userId),   QString::fromUtf8(userName),
                            QString::fromUtf8(siteId),   QString::fromUtf8(siteName), QString::fromUtf8(pointName),
                            checkInAt,                   std::nullopt};
}

}  // namespace

struct SupervisorRemoteDatasourceMock::State {
    std::shared_ptr<const Clock> clock;
    Options options;
    QSet<QString> closed;  // for the rest of the session
};

SupervisorRemoteDatasourceMock::SupervisorRemoteDatasourceMock(std::shared_ptr<const Clock> clock, Options options)
    : _state(std::make_shared<State>(
          State{clock ? std::move(clock) : std::make_shared<SystemClock>(), options, {}})) {}

QList<ActiveAttendance> SupervisorRemoteDatasourceMock::fixture(const QDateTime& now) {
    const char* north = "Sitio Centro Comercial Norte";
    // In seconds before now: 7980 is 133 minutes and shows as 2h 13m, 2820 shows as 47m and 3900
    // as 1h 5m.
    return {
        record("a1", "u10", "Andrés Molina", "s1", north, "Entrada principal", now.addSecs(-7980)),
        record("a2", "u11", "Lucía Herrera", "s1", north, "Acceso bodega", now.addSecs(-2820)),
        record("a3", "u12", "Pablo Ortega", "s2", "Residencial Las Palmas", "Entrada principal", now.addSecs(-3900)),
    };
}

QCoro::Task<QList<ActiveAttendance>> SupervisorRemoteDatasourceMock::_read(std::shared_ptr<State> state) {
    auto waiting = pause(state->options.readDelay);
    co_await waiting;
    // Clock and closed ids are read after the wait: with the default delays, a close started
    // together with a read lands at about 150 ms, so the read, done at about 250 ms, already
    // leaves that record out.
    QList<ActiveAttendance> open;
    for (const auto& r : SupervisorRemoteDatasourceMock::fixture(state->clock->now()))
        if (!state->closed.contains(r.id)) open.append(r);
    co_return open;
}

QCoro::Task<> SupervisorRemoteDatasourceMock::_close(std::shared_ptr<State> state, QString recordId) {
    auto waiting = pause(state->options.closeDelay);
    co_await waiting;
    state->closed.insert(recordId);
}

QCoro::Task<QList<ActiveAttendance>> SupervisorRemoteDatasourceMock::getRecords() { return _read(_state); }

QCoro::Task<> SupervisorRemoteDatasourceMock::closeRecord(QString recordId) {
    return _close(_state, std::move(recordId));
}

}  // namespace vxgo
