#pragma once

#include "features/work_orders/domain/work_order_repository.h"

#include <memory>

namespace vxgo {

// The two rules of the feature sit here, in front of the repository: a
// blockage needs a reason, and an order is completed only when every item is
// installed. Nothing else is checked; which actions an order offers is the
// screens' business.
class WorkOrderUseCases {
public:
    explicit WorkOrderUseCases(std::shared_ptr<WorkOrderRepository> repository);

    QCoro::Task<Result<QList<WorkOrder>>> getMyOrders();
    QCoro::Task<Result<void>> startOrder(QString orderId);
    QCoro::Task<Result<void>> completeItem(QString itemId, std::optional<QString> notes);
    // Refused with WorkOrderFailure, before anything is written, unless
    // every item of the order as given is installed.
    QCoro::Task<Result<void>> completeOrder(WorkOrder order);
    // The reason is trimmed; an empty one is refused with WorkOrderFailure
    // before anything is written.
    QCoro::Task<Result<void>> reportBlockage(QString orderId, QString reason);

private:
    std::shared_ptr<WorkOrderRepository> _repository;
};

}  // namespace vxgo
