/*
 * Builds the request paths that contain a site id. Each id passes through segment, which rejects
 * or escapes it, before it is joined to the fixed parts.
 */
#include "core/network/api_paths.h"

#include <QUrl>

namespace vxgo {

InvalidPathSegment::InvalidPathSegment(const QString& value)
    : std::invalid_argument(
          QStringLiteral("Identificador no válido: \"%1\"").arg(value).toStdString()) {}

namespace ApiPaths {

QString segment(const QString& value) {
    // Percent-encoded dots would not help: the URL layer decodes them back.
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw InvalidPathSegment(value);
    // The encoded form is plain ASCII, so reading it as Latin-1 loses nothing: "a/b" becomes
    // "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString checkInPoints(const QString& siteId) {
    return kAttendance + QStringLiteral("/sites/") + segment(siteId) + QStringLiteral("/check-in-points");
}

QString geofenceStatus(const QString& siteId) {
    return kAttendance + QStringLiteral("/sites/") + segment(siteId) + QStringLiteral("/geofences/status");
}

}  // namespace ApiPaths

}  // namespace vxgo
