#include "features/work_orders/presentation/work_orders_bloc.h"

#include "core/error/error_mapping.h"

namespace vxgo {

WorkOrdersBloc::WorkOrdersBloc(std::shared_ptr<WorkOrderUseCases> useCases)
    : Bloc(WorkOrdersInitial{}), _useCases(std::move(useCases)) {}

QCoro::Task<> WorkOrdersBloc::handle(WorkOrdersEvent event) {
    if (std::holds_alternative<WorkOrdersLoadRequested>(event)) return _load();
    if (auto* e = std::get_if<WorkOrdersStartRequested>(&event)) return _change(_useCases->startOrder(e->orderId));
    if (auto* e = std::get_if<WorkOrdersItemCompleted>(&event))
        return _change(_useCases->completeItem(e->itemId, e->notes));
    if (auto* e = std::get_if<WorkOrdersBlockageReported>(&event))
        return _change(_useCases->reportBlockage(e->orderId, e->reason));
    return _completeOrder(std::get<WorkOrdersOrderCompleted>(event).orderId);
}

// The machine is kept alive by its running handler, so `this` stays valid
// across the awaits below; once closed, its states are simply not announced.
// (Awaited tasks are held in locals (see "Coroutines and GCC 12" in the README).)
QCoro::Task<> WorkOrdersBloc::_load() {
    auto useCases = _useCases;
    emitState(WorkOrdersLoading{});
    auto reading = useCases->getMyOrders();
    const auto result = co_await reading;
    result.fold([this](const Failure& f) { emitState(WorkOrdersError{f.message()}); },
                [this](const QList<WorkOrder>& orders) { emitState(WorkOrdersLoaded{orders}); });
}

QCoro::Task<> WorkOrdersBloc::_change(QCoro::Task<Result<void>> change) {
    const auto result = co_await change;
    if (result.isFailure()) {
        emitState(WorkOrdersError{result.failure().message()});
        co_return;
    }
    auto reloading = _load();
    co_await reloading;
}

QCoro::Task<> WorkOrdersBloc::_completeOrder(QString orderId) {
    const auto* loaded = std::get_if<WorkOrdersLoaded>(&state());
    if (!loaded) co_return;
    // The order as loaded decides whether every item is installed.
    std::optional<WorkOrder> order;
    for (const auto& o : loaded->orders) {
        if (o.id == orderId) {
            order = o;
            break;
        }
    }
    if (!order) co_return;
    auto changing = _change(_useCases->completeOrder(std::move(*order)));
    co_await changing;
}

// Nothing the repository does escapes as an error, but should something
// slip through, the list must not be left spinning.
void WorkOrdersBloc::onHandlerError(const std::exception_ptr& error) {
    if (std::holds_alternative<WorkOrdersLoading>(state())) emitState(WorkOrdersError{schemes::describe(error)});
}

}  // namespace vxgo
