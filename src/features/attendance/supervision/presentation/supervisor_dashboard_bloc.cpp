#include "features/attendance/supervision/presentation/supervisor_dashboard_bloc.h"

#include "core/error/error_mapping.h"

namespace vxgo {

SupervisorDashboardBloc::SupervisorDashboardBloc(std::shared_ptr<SupervisorUseCases> useCases)
    : Bloc(SupervisorInitial{}), _useCases(std::move(useCases)) {}

QCoro::Task<> SupervisorDashboardBloc::handle(SupervisorDashboardEvent event) {
    if (auto* close = std::get_if<SupervisorCloseRequested>(&event)) return _close(std::move(close->recordId));
    return _load();
}

// The machine is kept alive by its running handler, so `this` stays valid
// across the awaits; once closed, its states are not announced. (Awaited
// tasks are held in locals: see "Coroutines and GCC 12" in the README.)
QCoro::Task<> SupervisorDashboardBloc::_load() {
    auto useCases = _useCases;
    emitState(SupervisorLoading{});
    auto reading = useCases->activeBySite();
    const auto result = co_await reading;
    result.fold([this](const Failure& f) { emitState(SupervisorError{f.message()}); },
                [this](const ActiveAttendanceBySite& bySite) { emitState(SupervisorLoaded{bySite}); });
}

QCoro::Task<> SupervisorDashboardBloc::_close(QString recordId) {
    auto useCases = _useCases;
    auto closing = useCases->closeRecord(std::move(recordId));
    const auto result = co_await closing;
    if (result.isFailure()) {
        emitState(SupervisorError{result.failure().message()});
        co_return;
    }
    auto reloading = _load();
    co_await reloading;
}

// An error no mapping covers must not leave the dashboard spinning.
void SupervisorDashboardBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<SupervisorLoading>(state())) emitState(SupervisorError{schemes::describe(error)});
}

}  // namespace vxgo
