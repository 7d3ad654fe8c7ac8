#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vxgo {

enum class WorkOrderStatus { pending, inProgress, completed, blocked };

enum class ItemStatus { pending, installed };

// One thing to install within an order.
struct WorkOrderItem {
    QString id;
    QString workOrderId;
    QString description;
    qint64 quantity = 0;
    ItemStatus status = ItemStatus::pending;
    // Entered when the item was installed.
    std::optional<QString> notes;

    bool operator==(const WorkOrderItem&) const = default;
};

// An installation job assigned to one worker.
struct WorkOrder {
    QString id;
    QString tenantId;
    QString title;
    // Carried and stored, never shown.
    QString siteId;
    QString assignedToId;
    WorkOrderStatus status = WorkOrderStatus::pending;
    QDateTime dueDate;  // local time
    std::optional<QString> notes;
    QList<WorkOrderItem> items;

    bool operator==(const WorkOrder&) const = default;

    int installedCount() const {
        int n = 0;
        for (const auto& item : items)
            if (item.status == ItemStatus::installed) ++n;
        return n;
    }

    // An order without items is never complete: there is nothing to show
    // for the job.
    bool allItemsInstalled() const { return !items.isEmpty() && installedCount() == items.size(); }
};

// The stored text forms: "pending", "in_progress", "completed", "blocked".
QString workOrderStatusText(WorkOrderStatus status);
// "pending", "installed".
QString itemStatusText(ItemStatus status);

}  // namespace vxgo
