#pragma once

#include "features/work_orders/data/work_order_tables.h"
#include "features/work_orders/domain/work_order.h"

#include <QDateTime>
#include <QList>

namespace vxgo {

// Conversions between work orders and the rows of work_orders_table and
// work_order_items_table.
namespace WorkOrderModel {

// Every column of the order's row, `updated_at` = `updatedAt`; an upsert of
// it therefore rewrites the whole row.
WorkOrdersTableCompanion orderCompanion(const WorkOrder& order, const QDateTime& updatedAt);

// Every column of the item's row; the tenant comes from the caller, as an
// item carries none.
WorkOrderItemsTableCompanion itemCompanion(const WorkOrderItem& item, const QString& tenantId);

// The order of one row with its item rows, items in the rows' order.
WorkOrder fromRows(const WorkOrdersTableData& order, const QList<WorkOrderItemsTableData>& items);

// Exact, case-sensitive; any text not known reads as pending.
WorkOrderStatus orderStatusFrom(const QString& text);
// "installed" is installed; anything else pending.
ItemStatus itemStatusFrom(const QString& text);

}  // namespace WorkOrderModel

}  // namespace vxgo
