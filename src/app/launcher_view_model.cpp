/*
 * Gives QML the list of applications the session may open and turns a chosen id into a callback.
 * The list is worked out once, in the constructor, so a later change of permissions does not alter
 * it.
 */
#include "app/launcher_view_model.h"

#include <QVariantMap>

namespace vxgo {

LauncherViewModel::LauncherViewModel(QString displayName, std::function<bool(const QString&)> canAccessApp,
                                     Actions actions, QObject* parent)
    : QObject(parent),
      _displayName(std::move(displayName)),
      _apps(accessibleApps(canAccessApp)),
      _actions(std::move(actions)) {}

QVariantList LauncherViewModel::apps() const {
    QVariantList out;
    for (const auto& app : _apps) {
        // These keys are the names QML reads, so renaming one here means renaming it there.
        out.append(QVariantMap{{QStringLiteral("id"), app.id},
                               {QStringLiteral("title"), app.title},
                               {QStringLiteral("subtitle"), app.subtitle},
                               {QStringLiteral("icon"), app.icon},
                               {QStringLiteral("accent"), app.accent},
                               {QStringLiteral("comingSoon"), app.comingSoon}});
    }
    return out;
}

void LauncherViewModel::open(const QString& id) {
    const auto it = std::find_if(_apps.begin(), _apps.end(), [&](const AppDescriptor& a) { return a.id == id; });
    // Looking the id up in the filtered list also stops an application the session has no access
    // to from being opened by its id.
    if (it == _apps.end() || it->comingSoon) return;
    // A callback may be empty, and then the id does nothing.
    if (id == QLatin1String("attendance") && _actions.openAttendance) _actions.openAttendance();
    if (id == QLatin1String("work_orders") && _actions.openWorkOrders) _actions.openWorkOrders();
}

void LauncherViewModel::signOut() {
    if (_actions.signOut) _actions.signOut();
}

}  // namespace vxgo
