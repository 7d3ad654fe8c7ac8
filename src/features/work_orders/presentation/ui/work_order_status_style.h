#pragma once

#include "features/work_orders/domain/work_order.h"

#include <QColor>
#include <QVariantMap>

namespace vxgo {

// How a status chip looks: its label, text colour and background.
struct WorkOrderStatusStyle {
    QString label;
    QColor text;
    QColor background;
    bool operator==(const WorkOrderStatusStyle&) const = default;
};

WorkOrderStatusStyle workOrderStatusStyle(WorkOrderStatus status);

// The same as the chip's `style` property reads it: {label, text, background}.
QVariantMap workOrderStatusStyleMap(WorkOrderStatus status);

}  // namespace vxgo
