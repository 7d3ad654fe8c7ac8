/*
 * Joins the local store, the outbox and the remote side into one offline-first repository. Reads
 * hand two closures to the cache-first helper, one for the store and one for fetching and storing.
 * Each change becomes a LocalStep that names the new state, the outbox operation and its payload;
 * mutate runs it, and guarded turns what it throws into a CacheFailure. No change calls the remote
 * side here.
 */
#include "features/work_orders/data/work_order_repository_impl.h"

#include "core/error/error_mapping.h"
#include "features/work_orders/data/work_order_outbox.h"

#include <functional>

namespace vxgo {

namespace {

// Static coroutines taking everything by value: they may outlive the
// repository that started them.
QCoro::Task<QList<WorkOrder>> fetchAndStore(std::shared_ptr<WorkOrderLocalDatasource> local,
                                            std::shared_ptr<WorkOrderRemoteDatasource> remote, QString tenantId,
                                            QString userId) {
    // The fetch must finish before the store is touched: if it throws, upsertAll isn't reached and
    // the local rows stay as they were. Storing is awaited before returning, so a reread of the
    // store afterwards finds the new rows.
    auto fetching = remote->getMyOrders(tenantId, userId);
    auto orders = co_await fetching;
    auto storing = local->upsertAll(orders, tenantId);
    co_await storing;
    co_return orders;
}

using LocalStep = std::function<QCoro::Task<qint64>(WorkOrderLocalDatasource&)>;

// The local change and its outbox entry, one transaction: a failure leaves
// neither behind.
QCoro::Task<> mutate(std::shared_ptr<WorkOrderLocalDatasource> local, LocalStep change) {
    // Both the data source and the step are held in this coroutine's frame, so they last until the
    // awaited task ends. The number the step yields isn't needed and is dropped.
    auto changing = change(*local);
    co_await changing;
}

}  // namespace

WorkOrderRepositoryImpl::WorkOrderRepositoryImpl(std::shared_ptr<WorkOrderLocalDatasource> local,
                                                 std::shared_ptr<WorkOrderRemoteDatasource> remote,
                                                 QString tenantId, QString userId)
    : _local(std::move(local)), _remote(std::move(remote)), _tenantId(std::move(tenantId)), _userId(std::move(userId)) {}

QCoro::Task<Result<QList<WorkOrder>>> WorkOrderRepositoryImpl::getMyOrders() {
    CacheFirstRead<WorkOrder> read;
    // The closures capture copies of the members and not `this`, which lets a refresh go on after
    // the repository is gone.
    read.readStore = [local = _local, tenantId = _tenantId, userId = _userId] {
        return local->getByUser(tenantId, userId);
    };
    read.fetchAndStore = [local = _local, remote = _remote, tenantId = _tenantId, userId = _userId] {
        return fetchAndStore(local, remote, tenantId, userId);
    };
    // A first fill answers the store as the fetch left it: its order, and
    // the columns only the store has.
    read.whenEmpty = WhenStoreEmpty::rereadStore;
    return readCacheFirst(std::move(read), _refreshes);
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::startOrder(QString orderId) {
    // The status and the outbox entry go in through one call, so they can't be written separately.
    // The order's current status isn't checked here.
    LocalStep change = [orderId](WorkOrderLocalDatasource& local) {
        return local.setOrderStatusQueued(orderId, WorkOrderStatus::inProgress, work_order_outbox::start,
                                          work_order_outbox::orderPayload(orderId));
    };
    return guarded(schemes::catchAll<CacheFailure>, mutate(_local, std::move(change)));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::completeItem(QString itemId, std::optional<QString> notes) {
    Json payload = work_order_outbox::completeItemPayload(itemId, notes);
    // Notes are passed twice: once for the local row and once inside the payload, for the later
    // send. Nothing here completes the order when its last item is installed; that takes a call to
    // completeOrder.
    LocalStep change = [itemId, notes, payload = std::move(payload)](WorkOrderLocalDatasource& local) {
        return local.setItemInstalledQueued(itemId, notes, work_order_outbox::completeItem, payload);
    };
    return guarded(schemes::catchAll<CacheFailure>, mutate(_local, std::move(change)));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::completeOrder(QString orderId) {
    // The payload has the same shape as for startOrder; just the operation name tells the two
    // entries apart on replay.
    LocalStep change = [orderId](WorkOrderLocalDatasource& local) {
        return local.setOrderStatusQueued(orderId, WorkOrderStatus::completed, work_order_outbox::completeOrder,
                                          work_order_outbox::orderPayload(orderId));
    };
    return guarded(schemes::catchAll<CacheFailure>, mutate(_local, std::move(change)));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::reportBlockage(QString orderId, QString reason) {
    Json payload = work_order_outbox::blockagePayload(orderId, reason);
    LocalStep change = [orderId, payload = std::move(payload)](WorkOrderLocalDatasource& local) {
        // The reason travels only inside the payload; for the row itself this call names just the
        // blocked status.
        return local.setOrderStatusQueued(orderId, WorkOrderStatus::blocked, work_order_outbox::reportBlockage,
                                          payload);
    };
    return guarded(schemes::catchAll<CacheFailure>, mutate(_local, std::move(change)));
}

}  // namespace vxgo
