#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vxgo {

// One open check-in as the supervisor dashboard lists it.
struct ActiveAttendance {
    QString id;  // the key used to close it
    QString userId;
    QString userName;
    QString siteId;
    QString siteName;  // what the dashboard groups by
    QString checkInPointName;
    QDateTime checkInAt;                  // local time
    std::optional<QDateTime> checkOutAt;  // absent while the check-in is open
    bool operator==(const ActiveAttendance&) const = default;
};

// Records grouped by site name. Sites keep the order in which their first
// record came, and each site's records keep their order: the dashboard
// shows what the data source sent, never re-sorted.
class ActiveAttendanceBySite {
public:
    struct Group {
        QString siteName;
        QList<ActiveAttendance> records;
        bool operator==(const Group&) const = default;
    };

    ActiveAttendanceBySite() = default;
    explicit ActiveAttendanceBySite(const QList<ActiveAttendance>& records);

    // Appends the record to its site's list, opening the site at the end
    // when it is new.
    void append(const ActiveAttendance& record);

    const QList<Group>& groups() const { return _groups; }
    QStringList siteNames() const;
    // The site's records; empty for a site that is not there.
    QList<ActiveAttendance> value(const QString& siteName) const;
    bool contains(const QString& siteName) const;
    qsizetype size() const { return _groups.size(); }
    bool isEmpty() const { return _groups.isEmpty(); }

    bool operator==(const ActiveAttendanceBySite&) const = default;

private:
    QList<Group> _groups;
};

// How long ago a check-in happened, as the dashboard tile shows it:
// "47m" under an hour, else "2h 13m" (whole hours, then the whole minutes
// within the hour).
QString elapsedText(const QDateTime& checkInAt, const QDateTime& now);

}  // namespace vxgo
