/*
 * Stores work orders and their items, and queues the changes the service must hear of. Plain
 * writes touch one table, while the Queued variants put the row change and its outbox entry into
 * one transaction. Rows and entries are built before the job starts and moved into its lambda,
 * because these functions return before the job has to be finished. Outbox writes pass through
 * notifyingOutboxWrite.
 */
#include "features/work_orders/data/work_order_local_datasource.h"

#include "core/database/app_database.h"
#include "features/work_orders/data/work_order_tables.h"
#include "core/platform/clock.h"
#include "features/work_orders/data/work_order_model.h"
#include "features/work_orders/data/work_order_outbox.h"

namespace vxgo {

// Every job below is built in an ordinary function and only awaited by the
// caller (see "Coroutines and GCC 12" in the README).

WorkOrderLocalDatasource::WorkOrderLocalDatasource(AppDatabase& database, std::shared_ptr<const Clock> clock)
    : _db(database), _clock(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QCoro::Task<> WorkOrderLocalDatasource::upsertAll(QList<WorkOrder> orders, QString tenantId) {
    // Read once, so all orders of a batch carry the same updatedAt.
    const QDateTime now = _clock->now();
    QList<WorkOrdersTableCompanion> orderRows;
    QList<WorkOrderItemsTableCompanion> itemRows;
    orderRows.reserve(orders.size());
    for (const auto& order : orders) {
        orderRows.append(WorkOrderModel::orderCompanion(order, now));
        // Items take the tenant from the argument, whereas an order row takes it from the order
        // itself.
        for (const auto& item : order.items) itemRows.append(WorkOrderModel::itemCompanion(item, tenantId));
    }
    // The lambda owns its rows, since the locals here are gone once the task is returned. Both
    // upserts share the transaction, so a failure in the items also undoes the orders.
    return _db.transaction([orderRows = std::move(orderRows), itemRows = std::move(itemRows)](SqlConnection& c) {
        TableOps<WorkOrdersTable>{c}.upsertAll(orderRows);
        TableOps<WorkOrderItemsTable>{c}.upsertAll(itemRows);
    });
}

QCoro::Task<QList<WorkOrder>> WorkOrderLocalDatasource::getByUser(QString tenantId, QString userId) {
    // One job, so the orders and their items are read as one consistent
    // picture; still one item query per order, one after the other.
    return _db.transaction([tenantId = std::move(tenantId), userId = std::move(userId)](SqlConnection& c) {
        const auto rows = TableOps<WorkOrdersTable>{c}.select(
            WorkOrdersTable::tenantId.equals(tenantId) && WorkOrdersTable::assignedToId.equals(userId),
            {WorkOrdersTable::dueDate.asc()});
        QList<WorkOrder> orders;
        orders.reserve(rows.size());
        for (const auto& row : rows) {
            // With 20 orders this makes 21 selects: one for the orders and one for each order's
            // items.
            const auto items = TableOps<WorkOrderItemsTable>{c}.select(WorkOrderItemsTable::workOrderId.equals(row.id));
            orders.append(WorkOrderModel::fromRows(row, items));
        }
        return orders;
    });
}

QCoro::Task<qint64> WorkOrderLocalDatasource::setOrderStatus(QString orderId, WorkOrderStatus status) {
    // Only the fields set here are meant to change; the title, due date and the rest of the row
    // stay as they are.
    WorkOrdersTableCompanion change;
    change.status = workOrderStatusText(status);
    change.updatedAt = _clock->now();
    return _db.table<WorkOrdersTable>().update(WorkOrdersTable::id.equals(orderId), std::move(change));
}

QCoro::Task<qint64> WorkOrderLocalDatasource::setItemInstalled(QString itemId, std::optional<QString> notes) {
    WorkOrderItemsTableCompanion change;
    change.status = itemStatusText(ItemStatus::installed);
    change.notes = std::move(notes);  // always written: no notes clears earlier ones
    return _db.table<WorkOrderItemsTable>().update(WorkOrderItemsTable::id.equals(itemId), std::move(change));
}

namespace {

// Fixes the feature name in one place, so direct and queued writes file their entries under the
// same one.
OutboxTableCompanion outboxEntry(const QString& operation, const Json& payload, const QDateTime& createdAt) {
    return outbox_payload::entry(work_order_outbox::feature, operation, payload, createdAt);
}

}  // namespace

QCoro::Task<qint64> WorkOrderLocalDatasource::addToOutbox(QString operation, Json payload) {
    return notifyingOutboxWrite(_db, _db.outboxTable.insert(outboxEntry(std::move(operation), payload, _clock->now())));
}

QCoro::Task<qint64> WorkOrderLocalDatasource::setOrderStatusQueued(QString orderId, WorkOrderStatus status,
                                                                   QString operation, Json payload) {
    // One reading serves both the row's updatedAt and the entry's creation time, so the two agree
    // exactly.
    const QDateTime now = _clock->now();
    WorkOrdersTableCompanion change;
    change.status = workOrderStatusText(status);
    change.updatedAt = now;
    OutboxTableCompanion entry = outboxEntry(std::move(operation), payload, now);
    // The wrapper goes around the whole transaction, not the insert inside it, so it deals with
    // the row change and the entry as one write.
    return notifyingOutboxWrite(
        _db, _db.transaction([orderId = std::move(orderId), change = std::move(change),
                              entry = std::move(entry)](SqlConnection& c) {
            // The number of changed rows is not looked at: the entry is queued even when no order
            // has this id.
            TableOps<WorkOrdersTable>{c}.update(WorkOrdersTable::id.equals(orderId), change);
            // The new entry's id becomes the result of the transaction and of the method.
            return TableOps<OutboxTable>{c}.insert(entry);
        }));
}

// Works like setOrderStatusQueued, but on an item. The clock reading goes into the entry only;
// neither the item nor its order gets a new time.
QCoro::Task<qint64> WorkOrderLocalDatasource::setItemInstalledQueued(QString itemId, std::optional<QString> notes,
                                                                     QString operation, Json payload) {
    WorkOrderItemsTableCompanion change;
    change.status = itemStatusText(ItemStatus::installed);
    change.notes = std::move(notes);  // always written: no notes clears earlier ones
    OutboxTableCompanion entry = outboxEntry(std::move(operation), payload, _clock->now());
    return notifyingOutboxWrite(
        _db, _db.transaction([itemId = std::move(itemId), change = std::move(change),
                              entry = std::move(entry)](SqlConnection& c) {
            // Runs in the same transaction as the insert below, so if either throws, neither the
            // item change nor the entry remains.
            TableOps<WorkOrderItemsTable>{c}.update(WorkOrderItemsTable::id.equals(itemId), change);
            return TableOps<OutboxTable>{c}.insert(entry);
        }));
}

}  // namespace vxgo
