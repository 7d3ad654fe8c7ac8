/*
 * Turns dates, times and durations into fixed Spanish texts and groups attendance records into day
 * sections for the history list. The day label falls back to the weekday form, which builds on the
 * short date, and the range label joins two short dates. Names come from tables indexed from zero,
 * so one-based month and weekday numbers are checked and then lowered by one.
 */
#include "features/attendance/presentation/ui/attendance_formats.h"

#include <array>

namespace vxgo {

namespace {

constexpr std::array<const char*, 12> kShortMonths{"ene", "feb", "mar", "abr", "may", "jun",
                                                   "jul", "ago", "sept", "oct", "nov", "dic"};
constexpr std::array<const char*, 12> kMonths{"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                              "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
// Qt numbers the days of the week from Monday = 1.
constexpr std::array<const char*, 7> kWeekdays{"lunes", "martes", "miércoles", "jueves",
                                               "viernes", "sábado", "domingo"};

QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

QString formatDuration(qint64 seconds) {
    // A negative span counts as zero.
    if (seconds < 0) seconds = 0;
    const qint64 hours = seconds / 3600;
    // 7,500 s gives 2 hours and, from the remaining 300 s, 5 minutes: "2h 5m". Leftover seconds
    // are dropped, so 59 s reads "0m".
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours >= 1) return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("%1m").arg(minutes);
}

QString formatShortDate(const QDate& date) {
    if (!date.isValid()) return {};
    return QStringLiteral("%1 %2").arg(date.day()).arg(QString::fromUtf8(kShortMonths[date.month() - 1]));
}

// Counted in calendar days, not in periods of 24 hours between the two
// midnights: across a change of daylight saving time one of those days
// lasts 23 or 25 hours, and dividing seconds by 86,400 would call the day
// before "Hoy" (or two days back "Ayer").
QString dayLabel(const QDate& day, const QDate& today) {
    // A day after today gives a negative count and so gets the weekday form.
    const qint64 days = day.daysTo(today);
    if (days == 0) return QStringLiteral("Hoy");
    if (days == 1) return QStringLiteral("Ayer");
    return weekdayDate(day);
}

QString weekdayDate(const QDate& day) {
    if (!day.isValid()) return {};
    return capitalised(QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1])) + QLatin1Char(' ') + formatShortDate(day);
}

QString rangeLabel(const QDate& start, const QDate& end) {
    return formatShortDate(start) + QStringLiteral(" – ") + formatShortDate(end);
}

QString monthName(int month) {
    if (month < 1 || month > 12) return {};
    return capitalised(QString::fromUtf8(kMonths[month - 1]));
}

QString formatTime(const QDateTime& at) { return at.toLocalTime().toString(QStringLiteral("HH:mm")); }

QList<HistoryRow> groupByDay(const QList<AttendanceRecord>& records) {
    // Parallel lists: groups[i] holds the records of days[i], so both must grow together.
    QList<QDate> days;
    QList<QList<AttendanceRecord>> groups;
    for (const auto& record : records) {
        // The local check-in date decides the day, so a stay that crosses midnight belongs wholly
        // to the day it began.
        const QDate day = record.checkInAt.toLocalTime().date();
        qsizetype at = days.indexOf(day);
        if (at < 0) {
            days.append(day);
            groups.append(QList<AttendanceRecord>());
            at = days.size() - 1;
        }
        groups[at].append(record);
    }
    QList<HistoryRow> rows;
    for (qsizetype i = 0; i < days.size(); ++i) {
        // Open and voided stays are listed below the header but add nothing to its total.
        DayHeaderRow header{days[i], 0};
        for (const auto& record : groups[i])
            if (record.checkOutAt && !record.isVoided())
                header.totalSeconds += record.checkInAt.secsTo(*record.checkOutAt);
        rows.append(header);
        for (const auto& record : groups[i]) rows.append(record);
    }
    return rows;
}

}  // namespace vxgo
