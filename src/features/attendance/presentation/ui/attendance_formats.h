#pragma once

#include "features/attendance/domain/attendance_record.h"

#include <QDate>
#include <QList>
#include <QString>

#include <variant>

namespace vxgo {

// Spanish texts of the worker's attendance pages, fixed so that they do not
// depend on the machine's locale.

// "45m", "2h 5m": whole hours and minutes, no padding.
QString formatDuration(qint64 seconds);
// "3 feb"
QString formatShortDate(const QDate& date);
// "Lunes 10 mar"
QString weekdayDate(const QDate& day);
// "Hoy", "Ayer", else "Lunes 10 mar".
QString dayLabel(const QDate& day, const QDate& today);
// "3 feb – 9 feb"
QString rangeLabel(const QDate& start, const QDate& end);
// "Febrero"
QString monthName(int month);
// "HH:mm"
QString formatTime(const QDateTime& at);

// The rows of the history list: a header per day, then that day's records.
struct DayHeaderRow {
    QDate day;
    qint64 totalSeconds = 0;  // closed, not voided stays of the day
};
using HistoryRow = std::variant<DayHeaderRow, AttendanceRecord>;

// Records newest first, as the history machine delivers them; days keep the
// order in which they first occur, records their order within a day.
QList<HistoryRow> groupByDay(const QList<AttendanceRecord>& records);

}  // namespace vxgo
