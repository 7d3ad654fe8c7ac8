#pragma once

#include "core/data/cache_first.h"
#include "features/work_orders/data/work_order_local_datasource.h"
#include "features/work_orders/data/work_order_remote_datasource.h"
#include "features/work_orders/domain/work_order_repository.h"

#include <memory>

namespace vxgo {

// Reads come from the local store first and are refreshed from the remote
// side in the background; changes are written locally with an outbox entry
// and reach the remote side only through the sync engine.
//
// A background refresh rewrites every column of every fetched order, so it
// replaces a status changed here while that change still waits in the
// outbox (the entry itself stays and is still sent); the refreshed rows show
// at the next read.
//
// Background refreshes hold their own references to the data sources, so
// the repository may go away while one runs; the database must outlive them.
class WorkOrderRepositoryImpl : public WorkOrderRepository {
public:
    // `userId` is the session's numeric user id as decimal text.
    WorkOrderRepositoryImpl(std::shared_ptr<WorkOrderLocalDatasource> local,
                            std::shared_ptr<WorkOrderRemoteDatasource> remote, QString tenantId, QString userId);

    QCoro::Task<Result<QList<WorkOrder>>> getMyOrders() override;
    QCoro::Task<Result<void>> startOrder(QString orderId) override;
    QCoro::Task<Result<void>> completeItem(QString itemId, std::optional<QString> notes) override;
    QCoro::Task<Result<void>> completeOrder(QString orderId) override;
    QCoro::Task<Result<void>> reportBlockage(QString orderId, QString reason) override;

    // Background refreshes still running (tests, diagnostics).
    int refreshesRunning() const { return _refreshes.running(); }

private:
    std::shared_ptr<WorkOrderLocalDatasource> _local;
    std::shared_ptr<WorkOrderRemoteDatasource> _remote;
    QString _tenantId;
    QString _userId;
    BackgroundRefreshes _refreshes;
};

}  // namespace vxgo
