#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace vxgo {

// One application of the launcher's catalogue.
struct AppDescriptor {
    QString id;
    QString title;
    QString subtitle;
    QString icon;    // Material icon name
    QString accent;  // colour, #RRGGBB
    bool comingSoon = false;
    bool operator==(const AppDescriptor&) const = default;
};

// The fixed catalogue, in the order the launcher shows it.
const QList<AppDescriptor>& appCatalogue();

// The entries a session may open, in catalogue order.
QList<AppDescriptor> accessibleApps(const std::function<bool(const QString&)>& canAccessApp);

}  // namespace vxgo
