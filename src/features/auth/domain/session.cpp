/*
 * Answers rights questions from a session's own permission and app lists, makes copies with other
 * rights, and hashes sessions. Matching is exact and case-sensitive, so "Tenant.Admin" does not
 * grant "tenant.admin".
 */
#include "features/auth/domain/session.h"

#include <QHash>

namespace vxgo {

bool Session::can(const QString& permission) const {
    return permissions.contains(permission, Qt::CaseSensitive);
}

bool Session::isSupervisor() const {
    return can(QString::fromLatin1(permissions::kAttendanceRead));
}

bool Session::canManageTeam() const {
    // Any one of these is enough. kAttendanceRead is among them, so whoever passes isSupervisor()
    // passes here too.
    static const char* const kManaging[] = {
        permissions::kAttendanceRead, permissions::kTenantAdmin, permissions::kUserManage,
        permissions::kGroupManage,    permissions::kSiteManage,  permissions::kCheckInPointManage,
    };
    for (const char* permission : kManaging)
        if (can(QString::fromLatin1(permission))) return true;
    return false;
}

bool Session::canAccessApp(const QString& appId) const {
    return apps.isEmpty() || apps.contains(appId, Qt::CaseSensitive);
}

Session Session::withRights(QStringList newPermissions, QStringList newApps) const {
    Session copy = *this;
    copy.permissions = std::move(newPermissions);
    copy.apps = std::move(newApps);
    return copy;
}

// Covers the fields that operator== compares, so equal sessions hash alike. Hashing has_value() as
// well tells a missing refresh token from an empty one.
size_t qHash(const Session& s, size_t seed) noexcept {
    return qHashMulti(seed, s.userId, s.displayName, s.username, s.accessToken,
                      s.refreshToken.has_value(), s.refreshToken.value_or(QString()), s.expiresIn,
                      s.tenantId, s.permissions, s.apps);
}

}  // namespace vxgo
