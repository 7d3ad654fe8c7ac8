#pragma once

// The decisions of the QR host screens, kept here so that view models ask
// for them and tests reach them: the text the code carries, its renewal
// countdown, and whether the supervisor stands close enough to the point.

#include "features/attendance/domain/site.h"
#include "features/attendance/qr_host/domain/qr_host_session.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vxgo {

class LocationService;

// "vorlantix://attendance/checkin?p=<check-in point id>&t=<code>", the form
// that the QR check-in reads back. Characters that would end a query value
// ("&", "#", spaces ...) are percent-encoded, which the reader decodes; the
// identifiers and codes in use contain none, so they appear as they are.
QString qrHostCheckInText(const QString& checkInPointId, const QString& code);

// The text of the code that `session` shows at `moment`.
QString qrHostCheckInText(const QrHostSession& session, const QDateTime& moment);

// "Se renueva en 7 s": seconds until the code shown at `moment` changes.
QString qrHostRenewalText(const QDateTime& moment);

// Nothing when a point of radius `radiusMeters` may be hosted from
// `distanceMeters` away (the radius itself included); otherwise the
// message to show, with the distance rounded to whole metres.
std::optional<QString> qrHostDistanceRefusal(double distanceMeters, int radiusMeters);

// The same for a position and a point, by great-circle distance.
std::optional<QString> qrHostDistanceRefusal(double lat, double lng, const CheckInPoint& point);

// The location check before activation.
struct QrHostProximity {
    bool accepted = false;
    QString message;  // what to show when not accepted
    bool operator==(const QrHostProximity&) const = default;
};

// Asks the device for its position and judges it against the point. A
// LocationException's message is answered as a refusal; other errors of the
// location service reach the caller.
QCoro::Task<QrHostProximity> checkQrHostProximity(std::shared_ptr<const LocationService> location,
                                                   CheckInPoint point);

}  // namespace vxgo
