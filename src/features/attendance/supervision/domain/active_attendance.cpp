/*
 * Groups check-ins by site name in a list instead of a map, so the order of arrival survives, and
 * words the time since a check-in. Building from a list goes through append, so both ways of
 * filling give the same groups; lookups walk the groups and compare names exactly.
 */
#include "features/attendance/supervision/domain/active_attendance.h"

namespace vxgo {

ActiveAttendanceBySite::ActiveAttendanceBySite(const QList<ActiveAttendance>& records) {
    for (const auto& record : records) append(record);
}

void ActiveAttendanceBySite::append(const ActiveAttendance& record) {
    for (auto& group : _groups) {
        if (group.siteName == record.siteName) {
            group.records.append(record);
            return;
        }
    }
    _groups.append(Group{record.siteName, {record}});
}

QStringList ActiveAttendanceBySite::siteNames() const {
    QStringList names;
    for (const auto& group : _groups) names.append(group.siteName);
    return names;
}

QList<ActiveAttendance> ActiveAttendanceBySite::value(const QString& siteName) const {
    for (const auto& group : _groups)
        if (group.siteName == siteName) return group.records;
    return {};
}

bool ActiveAttendanceBySite::contains(const QString& siteName) const {
    for (const auto& group : _groups)
        if (group.siteName == siteName) return true;
    return false;
}

QString elapsedText(const QDateTime& checkInAt, const QDateTime& now) {
    // Whole minutes and hours, truncated: 59 min 59 s is still "59m".
    const qint64 totalMinutes = checkInAt.msecsTo(now) / 60000;
    // For 7980 seconds, totalMinutes is 133: hours is 2 and the rest is 133 - 120 = 13, giving 2h
    // 13m.
    const qint64 hours = totalMinutes / 60;
    if (hours < 1) return QStringLiteral("%1m").arg(totalMinutes);
    return QStringLiteral("%1h %2m").arg(hours).arg(totalMinutes - 60 * hours);
}

}  // namespace vxgo
