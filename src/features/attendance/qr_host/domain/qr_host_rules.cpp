/*
 * Builds the texts of the QR host screens and decides whether a device is near enough to host a
 * point. The text and distance functions work from the values passed in; checkQrHostProximity
 * awaits a position first, then leaves the verdict to the distance rules.
 */
#include "features/attendance/qr_host/domain/qr_host_rules.h"

#include "core/crypto/totp.h"
#include "core/error/app_exception.h"
#include "core/location/location_service.h"

#include <QUrl>

#include <cmath>

namespace vxgo {

QString qrHostCheckInText(const QString& checkInPointId, const QString& code) {
    // Percent-encoding leaves only ASCII, so reading it as Latin-1 loses nothing. Id "a&b" with
    // code "123456" gives p=a%26b&t=123456.
    return QStringLiteral("vorlantix://attendance/checkin?p=") +
           QString::fromLatin1(QUrl::toPercentEncoding(checkInPointId)) + QStringLiteral("&t=") +
           QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString qrHostCheckInText(const QrHostSession& session, const QDateTime& moment) {
    return qrHostCheckInText(session.checkInPointId, Totp::generate(moment, session.secret));
}

QString qrHostRenewalText(const QDateTime& moment) {
    return QStringLiteral("Se renueva en %1 s").arg(Totp::secondsLeftInStep(moment));
}

std::optional<QString> qrHostDistanceRefusal(double distanceMeters, int radiusMeters) {
    // With a radius of 50, a distance of 50.0 passes, while 62.6 is refused and shown as 63m.
    if (distanceMeters <= radiusMeters) return std::nullopt;
    // Rounded for the message only: 50.4 m from a 50 m point is refused,
    // and reads as 50m.
    return QStringLiteral("Estás a %1m del punto. Acércate a menos de %2m")
        .arg(qint64(std::llround(distanceMeters)))
        .arg(radiusMeters);
}

std::optional<QString> qrHostDistanceRefusal(double lat, double lng, const CheckInPoint& point) {
    return qrHostDistanceRefusal(LocationService::distanceBetween(lat, lng, point.lat, point.lng),
                                 point.radiusMeters);
}

// Both parameters are taken by value, so the coroutine holds its own copies while the position is
// awaited.
QCoro::Task<QrHostProximity> checkQrHostProximity(std::shared_ptr<const LocationService> location,
                                                   CheckInPoint point) {
    std::optional<GeoPosition> position;
    QString locationMessage;
    try {
        auto fixing = location->currentPosition();
        position = co_await fixing;
    } catch (const LocationException& e) {
        locationMessage = e.message();
    }
    // Still empty after a LocationException, whose message then becomes the refusal.
    if (!position) co_return QrHostProximity{false, locationMessage};
    if (auto refusal = qrHostDistanceRefusal(position->latitude, position->longitude, point))
        co_return QrHostProximity{false, *refusal};
    co_return QrHostProximity{true, QString()};
}

}  // namespace vxgo
