#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vxgo {

// The host session that this device runs for one check-in point.
struct QrHostSession {
    QString sessionId;
    QString checkInPointId;  // what the code names, not the session
    QByteArray secret;       // key of the rotating code
    QDateTime expiresAt;     // as last reported; local time
    bool operator==(const QrHostSession&) const = default;
};

}  // namespace vxgo
