#pragma once

#include <QString>

#include <optional>

namespace vxgo {

// What a check-in QR code carries:
// "vorlantix://attendance/checkin?p=<check-in point id>&t=<token>".
// Whether the token is current is for the service to judge.
struct QrCheckInPayload {
    QString checkInPointId;  // never empty
    QString token;           // never empty

    // The payload of a scanned text, or nothing when it is not a check-in
    // code. Never throws.
    static std::optional<QrCheckInPayload> tryParse(const QString& text);

    bool operator==(const QrCheckInPayload&) const = default;
};

}  // namespace vxgo
