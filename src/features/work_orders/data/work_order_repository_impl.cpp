#include "features/work_orders/data/work_order_repository_impl.h"

#include "core/error/error_mapping.h"

#include <functional>

namespace vxgo {

namespace {

// Keeps a count of running background work for as long as it lives.
struct RunningMark {
    std::shared_ptr<int> count;
    explicit RunningMark(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~RunningMark() { --*count; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

// Static coroutines taking everything by value: they may outlive the
// repository that started them.

QCoro::Task<> fetchAndStore(std::shared_ptr<WorkOrderLocalDatasource> local,
                            std::shared_ptr<WorkOrderRemoteDatasource> remote, QString tenantId, QString userId) {
    auto fetching = remote->getMyOrders(tenantId, userId);
    auto orders = co_await fetching;
    auto storing = local->upsertAll(std::move(orders), tenantId);
    co_await storing;
}

QCoro::Task<> refreshInBackground(std::shared_ptr<WorkOrderLocalDatasource> local,
                                  std::shared_ptr<WorkOrderRemoteDatasource> remote, QString tenantId,
                                  QString userId, std::shared_ptr<int> running) {
    RunningMark mark(std::move(running));
    try {
        auto refreshing = fetchAndStore(std::move(local), std::move(remote), std::move(tenantId), std::move(userId));
        co_await refreshing;
    } catch (...) {
        // Nobody waits for a background refresh; the stored orders stand.
    }
}

QCoro::Task<QList<WorkOrder>> readOrders(std::shared_ptr<WorkOrderLocalDatasource> local,
                                         std::shared_ptr<WorkOrderRemoteDatasource> remote, QString tenantId,
                                         QString userId, std::shared_ptr<int> running) {
    auto reading = local->getByUser(tenantId, userId);
    auto orders = co_await reading;
    if (!orders.isEmpty()) {
        refreshInBackground(local, remote, tenantId, userId, std::move(running));  // not awaited
        co_return orders;
    }
    auto filling = fetchAndStore(local, remote, tenantId, userId);
    co_await filling;
    auto rereading = local->getByUser(tenantId, userId);
    co_return co_await rereading;
}

using LocalStep = std::function<QCoro::Task<qint64>(WorkOrderLocalDatasource&)>;

// The local change, then (only once it succeeded) its outbox entry. Two
// statements, not one transaction: a failed entry leaves the change behind.
QCoro::Task<> mutate(std::shared_ptr<WorkOrderLocalDatasource> local, LocalStep change, QString operation,
                     Json payload) {
    auto changing = change(*local);
    co_await changing;
    auto queueing = local->addToOutbox(std::move(operation), std::move(payload));
    co_await queueing;
}

Json orderPayload(const QString& orderId) {
    Json payload = Json::object();
    payload["id"] = orderId.toStdString();
    return payload;
}

}  // namespace

WorkOrderRepositoryImpl::WorkOrderRepositoryImpl(std::shared_ptr<WorkOrderLocalDatasource> local,
                                                 std::shared_ptr<WorkOrderRemoteDatasource> remote,
                                                 QString tenantId, QString userId)
    : _local(std::move(local)), _remote(std::move(remote)), _tenantId(std::move(tenantId)), _userId(std::move(userId)) {}

QCoro::Task<Result<QList<WorkOrder>>> WorkOrderRepositoryImpl::getMyOrders() {
    return guarded(schemes::catchAll<ServerFailure>, readOrders(_local, _remote, _tenantId, _userId, _running));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::startOrder(QString orderId) {
    LocalStep change = [orderId](WorkOrderLocalDatasource& local) {
        return local.setOrderStatus(orderId, WorkOrderStatus::inProgress);
    };
    return guarded(schemes::catchAll<CacheFailure>,
                   mutate(_local, std::move(change), QStringLiteral("start"), orderPayload(orderId)));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::completeItem(QString itemId, std::optional<QString> notes) {
    Json payload = Json::object();
    payload["item_id"] = itemId.toStdString();
    payload["notes"] = notes ? Json(notes->toStdString()) : Json(nullptr);
    LocalStep change = [itemId, notes](WorkOrderLocalDatasource& local) { return local.setItemInstalled(itemId, notes); };
    return guarded(schemes::catchAll<CacheFailure>,
                   mutate(_local, std::move(change), QStringLiteral("complete_item"), std::move(payload)));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::completeOrder(QString orderId) {
    LocalStep change = [orderId](WorkOrderLocalDatasource& local) {
        return local.setOrderStatus(orderId, WorkOrderStatus::completed);
    };
    return guarded(schemes::catchAll<CacheFailure>,
                   mutate(_local, std::move(change), QStringLiteral("complete_order"), orderPayload(orderId)));
}

QCoro::Task<Result<void>> WorkOrderRepositoryImpl::reportBlockage(QString orderId, QString reason) {
    Json payload = orderPayload(orderId);
    payload["reason"] = reason.toStdString();
    LocalStep change = [orderId](WorkOrderLocalDatasource& local) {
        return local.setOrderStatus(orderId, WorkOrderStatus::blocked);
    };
    return guarded(schemes::catchAll<CacheFailure>,
                   mutate(_local, std::move(change), QStringLiteral("report_blockage"), std::move(payload)));
}

}  // namespace vxgo
