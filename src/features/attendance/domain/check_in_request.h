#pragma once

// What a worker asked for when they checked in, as named values from the
// screen's event down to the stored row and the request body. Every id here
// is text: passed as a list of arguments, a site id and a tenant id swapped
// would compile and record hours under the wrong site; by name they cannot.

#include "features/attendance/domain/attendance_record.h"
#include "features/attendance/domain/site.h"

#include <optional>

namespace vxgo {

// A check-in at a site by its position, with a photograph when the tenant
// checks faces.
struct GpsCheckIn {
    Site site;
    std::optional<CheckInPoint> checkInPoint;  // the one chosen, if any
    QString userId;
    QString tenantId;
    double lat = 0;
    double lng = 0;
    std::optional<QString> selfieBase64;
    std::optional<bool> livenessPassed;
    bool operator==(const GpsCheckIn&) const = default;
};

// A check-in with a supervisor's code: no position is sent.
struct QrCheckIn {
    QString siteId;
    QString checkInPointId;
    QString userId;
    QString tenantId;
    QString token;
    bool operator==(const QrCheckIn&) const = default;
};

// One check-in as the repository stores and sends it, whichever way it was
// made. The members are in the order of the request body's fields.
struct CheckInRequest {
    std::optional<QString> checkInPointId;
    CheckInMethod method = CheckInMethod::gps;
    QString siteId;
    QString tenantId;
    QString userId;
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<QString> qrToken;
    std::optional<QString> selfieBase64;  // face check-ins only
    std::optional<bool> livenessPassed;   // face check-ins only
    bool operator==(const CheckInRequest&) const = default;
};

}  // namespace vxgo
