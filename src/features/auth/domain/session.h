#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

namespace vxgo {

// The signed-in user: identity, tokens, organisation and rights. Immutable by
// convention; a sign-in that learns newer rights builds a copy with withRights.
struct Session {
    qint64 userId = 0;
    QString displayName;
    QString username;
    QString accessToken;
    // Kept and stored only: nothing renews the access token.
    std::optional<QString> refreshToken;
    // The lifetime number exactly as the service gave it; never used to expire.
    qint64 expiresIn = 0;
    QString tenantId;
    QStringList permissions;
    // Empty grants every application.
    QStringList apps;

    bool operator==(const Session&) const = default;

    bool can(const QString& permission) const;
    bool isSupervisor() const;
    bool canManageTeam() const;
    bool canAccessApp(const QString& appId) const;

    Session withRights(QStringList permissions, QStringList apps) const;
};

size_t qHash(const Session& session, size_t seed = 0) noexcept;

namespace permissions {
inline constexpr auto kAttendanceRead = "attendance.read";
inline constexpr auto kTenantAdmin = "tenant.admin";
inline constexpr auto kUserManage = "user.manage";
inline constexpr auto kGroupManage = "group.manage";
inline constexpr auto kSiteManage = "attendance.site.manage";
inline constexpr auto kCheckInPointManage = "attendance.check_in_point.manage";
inline constexpr auto kAttendanceClose = "attendance.close";
inline constexpr auto kQrHost = "attendance.check_in_point.qr_host";
}  // namespace permissions

}  // namespace vxgo
