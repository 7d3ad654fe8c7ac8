#include "features/work_orders/data/work_order_tables.h"

namespace vxgo {

// Both are kept as they are across schema versions: a work order's changes
// wait in the outbox with the rows they name.
std::vector<TableSchema> workOrderTables() {
    return {tableSchema<WorkOrdersTable>(), tableSchema<WorkOrderItemsTable>()};
}

}  // namespace vxgo
