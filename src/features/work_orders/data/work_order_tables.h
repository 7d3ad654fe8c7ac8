/*
 * Describes the two work-order tables to the database layer at compile time. For each table, a row
 * struct holds a full record, a companion holds a partial one, and a table struct ties both to the
 * SQL columns through tuples of member pointers. Column names and members are matched by position
 * alone, so a new column has to be added at the same place in the column list and in both tuples.
 * Items point to their order through the order's id.
 */
#pragma once

// The work-order feature's tables: work orders and their items. Their row
// records, partial rows and columns, and their part of the database's schema.

#include "core/database/database_schema.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vxgo {

// ---- work_orders_table ---------------------------------------------------
struct WorkOrdersTableData {
    QString id;
    QString tenantId;
    QString title;
    QString siteId;
    // The worker's user id as text; together with the tenant it tells the outbox replayer whose a
    // queued change is.
    QString assignedToId;
    // Kept as text, such as "in_progress". Text that isn't known reads back as pending, so
    // renaming a stored form would turn existing rows into pending ones.
    QString status;
    QDateTime dueDate;
    std::optional<QString> notes;
    // Has no counterpart in WorkOrder; the value is handed to orderCompanion separately.
    QDateTime updatedAt;
    bool operator==(const WorkOrdersTableData&) const = default;
};

// A column left unset here is not part of the write, unlike one set to an empty value.
struct WorkOrdersTableCompanion {
    Value<QString> id;
    Value<QString> tenantId;
    Value<QString> title;
    Value<QString> siteId;
    Value<QString> assignedToId;
    Value<QString> status;
    Value<QDateTime> dueDate;
    // Two layers: the outer one says whether notes are written at all, the inner one whether they
    // are null. Clearing notes therefore needs a set value holding nullopt.
    Value<std::optional<QString>> notes;
    Value<QDateTime> updatedAt;
    bool operator==(const WorkOrdersTableCompanion&) const = default;
};

struct WorkOrdersTable {
    using Row = WorkOrdersTableData;
    using Companion = WorkOrdersTableCompanion;
    static constexpr const char* name = "work_orders_table";
    // The third value is true just for notes, matching the one std::optional member of the row.
    static constexpr std::array<ColumnDef, 9> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"tenant_id", SqlType::Text},
        {"title", SqlType::Text},
        {"site_id", SqlType::Text},
        {"assigned_to_id", SqlType::Text},
        {"status", SqlType::Text},
        {"due_date", SqlType::DateTime},
        {"notes", SqlType::Text, true},
        {"updated_at", SqlType::DateTime},
    }};
    // Nine members in the order of the nine columns above. Several neighbours are all QString, so
    // swapping two of them would still compile.
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::tenantId, &Row::title, &Row::siteId, &Row::assignedToId,
                               &Row::status, &Row::dueDate, &Row::notes, &Row::updatedAt);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::tenantId, &Companion::title, &Companion::siteId,
                               &Companion::assignedToId, &Companion::status, &Companion::dueDate,
                               &Companion::notes, &Companion::updatedAt);
    }
    // Typed names for use in queries, covering five of the nine columns. Each text repeats an
    // entry of the column list, so a rename has to be made in both; "id" is also spelled out in
    // the outbox's idIn.
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> assignedToId{"assigned_to_id"};
    static constexpr Column<QString> status{"status"};
    static constexpr Column<QDateTime> dueDate{"due_date"};
};

// ---- work_order_items_table ----------------------------------------------
struct WorkOrderItemsTableData {
    QString id;
    QString workOrderId;
    // WorkOrderItem has no tenant, so this value comes from the caller of itemCompanion and is
    // lost when rows are turned back into an order.
    QString tenantId;
    QString description;
    // Initialised because a plain integer would otherwise start out indeterminate.
    qint64 quantity = 0;
    QString status;
    std::optional<QString> notes;
    bool operator==(const WorkOrderItemsTableData&) const = default;
};

struct WorkOrderItemsTableCompanion {
    Value<QString> id;
    Value<QString> workOrderId;
    Value<QString> tenantId;
    Value<QString> description;
    Value<qint64> quantity;
    Value<QString> status;
    Value<std::optional<QString>> notes;
    bool operator==(const WorkOrderItemsTableCompanion&) const = default;
};

struct WorkOrderItemsTable {
    using Row = WorkOrderItemsTableData;
    using Companion = WorkOrderItemsTableCompanion;
    static constexpr const char* name = "work_order_items_table";
    static constexpr std::array<ColumnDef, 7> columns{{
        {"id", SqlType::Text, false, nullptr, true},
        {"work_order_id", SqlType::Text},
        {"tenant_id", SqlType::Text},
        {"description", SqlType::Text},
        {"quantity", SqlType::Integer},
        {"status", SqlType::Text},
        {"notes", SqlType::Text, true},
    }};
    // The same positional rule as for orders, here with seven members.
    static constexpr auto rowFields() {
        return std::make_tuple(&Row::id, &Row::workOrderId, &Row::tenantId, &Row::description, &Row::quantity,
                               &Row::status, &Row::notes);
    }
    static constexpr auto companionFields() {
        return std::make_tuple(&Companion::id, &Companion::workOrderId, &Companion::tenantId,
                               &Companion::description, &Companion::quantity, &Companion::status,
                               &Companion::notes);
    }
    static constexpr Column<QString> id{"id"};
    static constexpr Column<QString> workOrderId{"work_order_id"};
    static constexpr Column<QString> tenantId{"tenant_id"};
    static constexpr Column<QString> status{"status"};
};

// Work orders and their items, in this order.
std::vector<TableSchema> workOrderTables();

}  // namespace vxgo
