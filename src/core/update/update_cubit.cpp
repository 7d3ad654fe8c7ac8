#include "core/update/update_cubit.h"

#include "core/platform/connectivity.h"
#include "core/update/update_bridge.h"

namespace vxgo {

size_t qHash(const UpdateState& state, size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(state.status), state.message.has_value(),
                      state.message.value_or(QString()), state.pendingCount);
}

QString UpdateCubit::pendingMessage(int pending) {
    return QStringLiteral("Faltan %1 registro(s) por enviar. Revisa tu conexión e inténtalo de nuevo.").arg(pending);
}

UpdateCubit::UpdateCubit(std::shared_ptr<Connectivity> connectivity, std::shared_ptr<UpdateBridge> bridge)
    : Bloc(UpdateState{}), _connectivity(std::move(connectivity)), _bridge(std::move(bridge)) {
    // The cubit is the receiver, so the connection ends with it.
    QObject::connect(_bridge.get(), &UpdateBridge::announced, this, [this] { add(UpdateAnnounced{}); });
}

void UpdateCubit::setFlush(std::optional<FlushFunction> flush) { _flush = std::move(flush); }

// Handlers run inside the base's dispatch, which keeps the cubit alive
// until they end.
QCoro::Task<> UpdateCubit::handle(UpdateEvent event) {
    const UpdateStatus status = state().status;
    // While a run is sending or applying, neither a second run nor an
    // announcement may interrupt it.
    if (status == UpdateStatus::syncing || status == UpdateStatus::applying) co_return;
    if (std::holds_alternative<UpdateAnnounced>(event)) {
        emitState(UpdateState{UpdateStatus::ready, std::nullopt, 0});
        co_return;
    }
    co_await _apply();
}

QCoro::Task<> UpdateCubit::_apply() {
    if (!Connectivity::isConnected(_connectivity->current())) {
        emitState(UpdateState{UpdateStatus::blocked, QString::fromUtf8(kOffline), 0});
        co_return;
    }

    // A copy: the session may end (and detach its flush) while this runs.
    const std::optional<FlushFunction> flush = _flush;
    if (flush && *flush) {
        emitState(UpdateState{UpdateStatus::syncing, std::nullopt, 0});
        std::optional<int> left;
        try {
            left = co_await (*flush)();
        } catch (...) {
            left.reset();
        }
        if (!left) {
            emitState(UpdateState{UpdateStatus::blocked, QString::fromUtf8(kFailed), 0});
            co_return;
        }
        if (*left > 0) {
            emitState(UpdateState{UpdateStatus::blocked, pendingMessage(*left), *left});
            co_return;
        }
    }

    emitState(UpdateState{UpdateStatus::applying, std::nullopt, 0});
    auto bridge = _bridge;
    bool applied = true;
    try {
        co_await bridge->apply();
    } catch (...) {
        applied = false;
    }
    if (!applied) emitState(UpdateState{UpdateStatus::blocked, QString::fromUtf8(kFailed), 0});
}

}  // namespace vxgo
