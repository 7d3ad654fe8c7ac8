/*
 * Puts the feature's checks in front of the repository and otherwise passes calls straight
 * through. A refused call gets a finished task holding a WorkOrderFailure, so callers await both
 * outcomes alike.
 */
#include "features/work_orders/domain/work_order_use_cases.h"

namespace vxgo {

namespace {

// A coroutine only so that the ordinary functions below can return a failure as a task; it never
// waits.
QCoro::Task<Result<void>> refused(WorkOrderFailure failure) { co_return failure; }

}  // namespace

WorkOrderUseCases::WorkOrderUseCases(std::shared_ptr<WorkOrderRepository> repository)
    : _repository(std::move(repository)) {}

QCoro::Task<Result<QList<WorkOrder>>> WorkOrderUseCases::getMyOrders() { return _repository->getMyOrders(); }

QCoro::Task<Result<void>> WorkOrderUseCases::startOrder(QString orderId) {
    return _repository->startOrder(std::move(orderId));
}

QCoro::Task<Result<void>> WorkOrderUseCases::completeItem(QString itemId, std::optional<QString> notes) {
    return _repository->completeItem(std::move(itemId), std::move(notes));
}

QCoro::Task<Result<void>> WorkOrderUseCases::completeOrder(WorkOrder order) {
    // Judged by the items in the caller's copy, not by the store: 1 of 3 installed is refused, and
    // so is an order with no items.
    if (!order.allItemsInstalled()) return refused(WorkOrderFailure::itemsNotInstalled());
    return _repository->completeOrder(order.id);
}

QCoro::Task<Result<void>> WorkOrderUseCases::reportBlockage(QString orderId, QString reason) {
    // A reason of blanks or line breaks alone becomes empty and is refused; otherwise the trimmed
    // text is what gets queued.
    QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) return refused(WorkOrderFailure::blockReasonRequired());
    return _repository->reportBlockage(std::move(orderId), std::move(trimmed));
}

}  // namespace vxgo
