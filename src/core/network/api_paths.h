#pragma once

// The service's paths, relative to its base URL.

#include <QString>

#include <stdexcept>

namespace vxgo {

// An outside value that cannot stand as one path segment ("", ".", "..":
// the URL layer would fold them into a different path).
class InvalidPathSegment : public std::invalid_argument {
public:
    explicit InvalidPathSegment(const QString& value);
};

namespace ApiPaths {

inline const QString kLogin = QStringLiteral("/api/v1/platform-administration/auth/login");
inline const QString kMyPermissions = QStringLiteral("/api/v1/platform-administration/me/permissions");
inline const QString kBrand = QStringLiteral("/api/v1/brand");

inline const QString kAttendance = QStringLiteral("/api/v1/attendance");
inline const QString kMySites = QStringLiteral("/api/v1/attendance/sites/mine");
inline const QString kCheckIn = QStringLiteral("/api/v1/attendance/records/check-in");
inline const QString kCheckOut = QStringLiteral("/api/v1/attendance/records/check-out");
inline const QString kMyRecords = QStringLiteral("/api/v1/attendance/records/mine");
inline const QString kFaceEnroll = QStringLiteral("/api/v1/attendance/face/enroll");
inline const QString kFaceStatus = QStringLiteral("/api/v1/attendance/face/status");
inline const QString kFaceEnrollment = QStringLiteral("/api/v1/attendance/face/enrollment");

// A value percent-encoded as exactly one path segment: "/", "?", "#", "%"
// and everything but the unreserved characters are escaped, so an id from
// outside can neither leave its segment nor start a query. Throws
// InvalidPathSegment for "", "." and "..".
QString segment(const QString& value);

// "/api/v1/attendance/sites/<site id>/check-in-points"
QString checkInPoints(const QString& siteId);

// "/api/v1/attendance/sites/<site id>/geofences/status"
QString geofenceStatus(const QString& siteId);

}  // namespace ApiPaths

}  // namespace vxgo
