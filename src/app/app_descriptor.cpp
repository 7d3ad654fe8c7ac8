/*
 * Holds the launcher's application list and filters it with a test supplied by the caller.
 */
#include "app/app_descriptor.h"

namespace vxgo {

const QList<AppDescriptor>& appCatalogue() {
    // Built on the first call and kept until the process exits, so the returned reference stays
    // valid.
    static const QList<AppDescriptor> catalogue = {
        {QStringLiteral("attendance"), QStringLiteral("Attendance"), QStringLiteral("Control de asistencia"),
         QStringLiteral("how_to_reg"), QStringLiteral("#FC5E2E"), false},
        {QStringLiteral("work_orders"), QStringLiteral("Visor de Órdenes"), QStringLiteral("Órdenes de servicio"),
         QStringLiteral("assignment"), QStringLiteral("#2563EB"), true},
    };
    return catalogue;
}

// comingSoon plays no part: such entries are returned too.
QList<AppDescriptor> accessibleApps(const std::function<bool(const QString&)>& canAccessApp) {
    QList<AppDescriptor> out;
    for (const auto& app : appCatalogue())
        if (canAccessApp(app.id)) out.append(app);
    return out;
}

}  // namespace vxgo
