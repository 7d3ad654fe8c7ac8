#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vxgo {

// A face check-in is a gps check-in with face fields.
enum class CheckInMethod { gps, qr };

// "gps" or "qr": the name stored in the method column.
inline QString checkInMethodName(CheckInMethod method) {
    return method == CheckInMethod::qr ? QStringLiteral("qr") : QStringLiteral("gps");
}

// One stay of one worker at one site: a check-in and, later, a check-out.
struct AttendanceRecord {
    QString id;  // the client id for records made here, the service's id for history
    QString tenantId;
    QString siteId;
    std::optional<QString> checkInPointId;
    QString userId;
    QDateTime checkInAt;                  // local time
    std::optional<QDateTime> checkOutAt;  // local time; none while open
    CheckInMethod method = CheckInMethod::gps;
    std::optional<double> checkInLat;
    std::optional<double> checkInLng;
    std::optional<bool> livenessPassed;
    std::optional<bool> faceVerified;
    std::optional<double> faceMatchScore;
    std::optional<QString> remoteId;  // none until the service acknowledged the check-in
    bool isSynced = false;
    std::optional<QString> status;  // the service's; only "voided" means anything here
    // The service received the check-in well after its moment (queued
    // offline, or a photographed code sent on later): a supervisor comparing
    // records can tell which were not sent on the spot.
    bool receivedLate = false;
    // Kept here only: the worker dismissed its refused entry after reading
    // this reason, so the service never received it.
    std::optional<QString> unsentReason;

    bool isVoided() const { return status == QStringLiteral("voided"); }
    bool operator==(const AttendanceRecord&) const = default;
};

}  // namespace vxgo
