/*
 * Gives each work-order status its chip label and colours, as a typed value and as a map built
 * from that value, so the two forms cannot disagree.
 */
#include "work_order_status_style.h"

namespace vxgo {

WorkOrderStatusStyle workOrderStatusStyle(WorkOrderStatus status) {
    switch (status) {
    case WorkOrderStatus::pending:
        return {QStringLiteral("Pendiente"), QColor(0x6B7280), QColor(0xF3F4F6)};
    case WorkOrderStatus::inProgress:
        return {QStringLiteral("En progreso"), QColor(0xC2410C), QColor(0xFFEDE7)};
    case WorkOrderStatus::completed:
        return {QStringLiteral("Completada"), QColor(0x16A34A), QColor(0xF0FDF4)};
    case WorkOrderStatus::blocked:
        return {QStringLiteral("Bloqueada"), QColor(0xB91C1C), QColor(0xFEF2F2)};
    }
    // Reached only by a value outside the enumerators above; the label is then empty and both
    // colours are invalid.
    return {};
}

QVariantMap workOrderStatusStyleMap(WorkOrderStatus status) {
    const auto style = workOrderStatusStyle(status);
    return {{QStringLiteral("label"), style.label},
            {QStringLiteral("text"), style.text},
            {QStringLiteral("background"), style.background}};
}

}  // namespace vxgo
