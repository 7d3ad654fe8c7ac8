/*
 * Turns scanned text into a check-in point id and a token, giving up at the first test that fails:
 * URL, scheme, route, then parameters.
 */
#include "features/attendance/domain/qr_check_in_payload.h"

#include <QUrl>
#include <QUrlQuery>

namespace vxgo {

namespace {

// The last value of a query parameter, percent-decoded.
QString parameter(const QUrlQuery& query, const QString& name) {
    const QStringList values = query.allQueryItemValues(name, QUrl::FullyDecoded);
    return values.isEmpty() ? QString() : values.last();
}

}  // namespace

std::optional<QrCheckInPayload> QrCheckInPayload::tryParse(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    // QUrl keeps scheme and host in lower case: both compare without case.
    if (url.scheme().compare(QLatin1String("vorlantix"), Qt::CaseInsensitive) != 0) return std::nullopt;

    QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty()) segments.removeFirst();  // the leading "/"
    // The host holds the route's first word: "://attendance/checkin" has host "attendance" and
    // path "/checkin", joined as "attendance/checkin". With a third slash the host is empty and
    // the route is "/attendance/checkin", which the substring test still accepts.
    QString route = url.host().toLower() + QLatin1Char('/') + segments.join(QLatin1Char('/'));
    route.replace(QLatin1String("//"), QLatin1String("/"));
    if (!route.contains(QLatin1String("attendance/checkin"))) return std::nullopt;

    const QUrlQuery query(url);
    QrCheckInPayload payload{parameter(query, QStringLiteral("p")), parameter(query, QStringLiteral("t"))};
    // A missing parameter reads as an empty string, so absent and empty values are refused alike.
    if (payload.checkInPointId.isEmpty() || payload.token.isEmpty()) return std::nullopt;
    return payload;
}

}  // namespace vxgo
