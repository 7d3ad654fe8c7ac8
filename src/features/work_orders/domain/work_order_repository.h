#pragma once

#include "core/error/result.h"
#include "features/work_orders/domain/work_order.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace vxgo {

// The signed-in worker's orders, offline first.
class WorkOrderRepository {
public:
    virtual ~WorkOrderRepository() = default;

    // The local orders (refreshed in the background) or, when there are
    // none, the service's. Failures are ServerFailure.
    virtual QCoro::Task<Result<QList<WorkOrder>>> getMyOrders() = 0;
    // Local change plus outbox entry; failures are CacheFailure.
    virtual QCoro::Task<Result<void>> startOrder(QString orderId) = 0;
    virtual QCoro::Task<Result<void>> completeItem(QString itemId, std::optional<QString> notes) = 0;
    virtual QCoro::Task<Result<void>> completeOrder(QString orderId) = 0;
    virtual QCoro::Task<Result<void>> reportBlockage(QString orderId, QString reason) = 0;
};

}  // namespace vxgo
