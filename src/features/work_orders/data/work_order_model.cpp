/*
 * Translates between work orders in memory and their table rows. Statuses are stored as text, and
 * each pair of functions, one writing and one reading, must agree on the spelling. A mismatch
 * raises no error, because unknown text is read as pending.
 */
#include "features/work_orders/data/work_order_model.h"

namespace vxgo {

// The switch has no default, so compilers that check enum switches can point out a status added
// later. The return after it covers values outside the enum.
QString workOrderStatusText(WorkOrderStatus status) {
    switch (status) {
    case WorkOrderStatus::pending: return QStringLiteral("pending");
    case WorkOrderStatus::inProgress: return QStringLiteral("in_progress");
    case WorkOrderStatus::completed: return QStringLiteral("completed");
    case WorkOrderStatus::blocked: return QStringLiteral("blocked");
    }
    return QStringLiteral("pending");
}

QString itemStatusText(ItemStatus status) {
    return status == ItemStatus::installed ? QStringLiteral("installed") : QStringLiteral("pending");
}

namespace WorkOrderModel {

// Leaves out order.items, which the caller must convert with itemCompanion. The time comes from
// the caller, and fromRows does not read it back.
WorkOrdersTableCompanion orderCompanion(const WorkOrder& order, const QDateTime& updatedAt) {
    WorkOrdersTableCompanion row;
    row.id = order.id;
    row.tenantId = order.tenantId;
    row.title = order.title;
    row.siteId = order.siteId;
    row.assignedToId = order.assignedToId;
    row.status = workOrderStatusText(order.status);
    row.dueDate = order.dueDate;
    row.notes = order.notes;
    row.updatedAt = updatedAt;
    return row;
}

WorkOrderItemsTableCompanion itemCompanion(const WorkOrderItem& item, const QString& tenantId) {
    WorkOrderItemsTableCompanion row;
    row.id = item.id;
    row.workOrderId = item.workOrderId;
    row.tenantId = tenantId;
    row.description = item.description;
    row.quantity = item.quantity;
    row.status = itemStatusText(item.status);
    row.notes = item.notes;
    return row;
}

// Exact match, so "Completed" or a status unknown here gives pending. Saving such an order again
// then writes "pending" over the original text.
WorkOrderStatus orderStatusFrom(const QString& text) {
    if (text == QLatin1String("in_progress")) return WorkOrderStatus::inProgress;
    if (text == QLatin1String("completed")) return WorkOrderStatus::completed;
    if (text == QLatin1String("blocked")) return WorkOrderStatus::blocked;
    return WorkOrderStatus::pending;
}

ItemStatus itemStatusFrom(const QString& text) {
    return text == QLatin1String("installed") ? ItemStatus::installed : ItemStatus::pending;
}

// Items keep the order of the list. Their workOrderId is copied but not compared with the order's
// id, so the caller must pass only rows that belong to this order.
WorkOrder fromRows(const WorkOrdersTableData& order, const QList<WorkOrderItemsTableData>& items) {
    WorkOrder result;
    result.id = order.id;
    result.tenantId = order.tenantId;
    result.title = order.title;
    result.siteId = order.siteId;
    result.assignedToId = order.assignedToId;
    result.status = orderStatusFrom(order.status);
    result.dueDate = order.dueDate;
    result.notes = order.notes;
    result.items.reserve(items.size());
    for (const auto& row : items) {
        WorkOrderItem item;
        item.id = row.id;
        item.workOrderId = row.workOrderId;
        item.description = row.description;
        item.quantity = row.quantity;
        item.status = itemStatusFrom(row.status);
        item.notes = row.notes;
        result.items.append(std::move(item));
    }
    return result;
}

}  // namespace WorkOrderModel

}  // namespace vxgo
