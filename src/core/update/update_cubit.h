#pragma once

#include "core/bloc/bloc.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vxgo {

class Connectivity;
class UpdateBridge;

enum class UpdateStatus { idle, ready, syncing, applying, blocked };

struct UpdateState {
    UpdateStatus status = UpdateStatus::idle;
    // Why the update was refused (blocked only).
    std::optional<QString> message;
    // Outbox entries still waiting when the update was refused.
    int pendingCount = 0;
    bool operator==(const UpdateState&) const = default;
};

size_t qHash(const UpdateState& state, size_t seed = 0) noexcept;

// Sends what is queued and resolves to the number of entries still waiting.
using FlushFunction = std::function<QCoro::Task<int>()>;

struct UpdateApplyRequested {
    bool operator==(const UpdateApplyRequested&) const = default;
};
struct UpdateAnnounced {
    bool operator==(const UpdateAnnounced&) const = default;
};
using UpdateEvent = std::variant<UpdateApplyRequested, UpdateAnnounced>;

// Applies an update only once everything entered offline has reached the
// service. One per run of the program; survives sign-out and sign-in.
//   auto cubit = Bloc<UpdateEvent, UpdateState>::create<UpdateCubit>(connectivity, createUpdateBridge());
class UpdateCubit : public Bloc<UpdateEvent, UpdateState> {
public:
    static constexpr auto kOffline = "Conéctate a internet para actualizar de forma segura.";
    static constexpr auto kFailed = "No se pudo actualizar. Inténtalo de nuevo.";
    // "Faltan <n> registro(s) por enviar. Revisa tu conexión e inténtalo de nuevo."
    static QString pendingMessage(int pending);

    UpdateCubit(std::shared_ptr<Connectivity> connectivity, std::shared_ptr<UpdateBridge> bridge);

    void applyUpdate() { add(UpdateApplyRequested{}); }
    // The sync engine's flush while a session lasts; nothing otherwise.
    void setFlush(std::optional<FlushFunction> flush);
    bool hasFlush() const { return _flush.has_value(); }

protected:
    QCoro::Task<> handle(UpdateEvent event) override;

private:
    QCoro::Task<> _apply();

    std::shared_ptr<Connectivity> _connectivity;
    std::shared_ptr<UpdateBridge> _bridge;
    std::optional<FlushFunction> _flush;
};

}  // namespace vxgo
