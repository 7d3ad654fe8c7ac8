/*
 * Holds a day range, a focused day and a shown month, and keeps the range and focus between a
 * first and a last permitted day. Each operation changes the fields first and then calls _touch,
 * which compares them with what was last announced and emits the signals needed. The QML grid asks
 * about its cells one by one through the day queries and reads revision to know when to ask again.
 */
#include "features/attendance/presentation/ui/history_range_picker.h"

#include "features/attendance/presentation/ui/attendance_formats.h"

#include <algorithm>
#include <utility>

namespace vxgo {

HistoryRangePicker::HistoryRangePicker(QDate today, QObject* parent)
    : QObject(parent), _minimum(today.year() - 2, 1, 1), _maximum(today) {
    reset(today, today);
}

// The bounds move first because both days are clamped to them. The end is then clamped from the
// new start, so it can't precede it: start 10 with end 5 gives 10 to 10. A missing end gives a
// one-day range, and the view opens on the month of the end.
void HistoryRangePicker::reset(QDate start, QDate end, QDate today) {
    if (today.isValid()) {
        _minimum = QDate(today.year() - 2, 1, 1);
        _maximum = today;
    }
    _start = std::clamp(start, _minimum, _maximum);
    _end = std::clamp(end.isValid() ? end : start, _start, _maximum);
    _setFocus(_end);
    _touch();
}

QString HistoryRangePicker::monthTitle() const {
    return monthName(_shown.month()) + QLatin1Char(' ') + QString::number(_shown.year());
}

QString HistoryRangePicker::selectionLabel() const {
    if (!_start.isValid()) return QStringLiteral("Elige el día de inicio");
    if (!_end.isValid())
        return QStringLiteral("Desde ") + formatShortDate(_start) + QStringLiteral(": elige el día final");
    return rangeLabel(_start, _end);
}

QString HistoryRangePicker::focusLabel() const { return dayName(_focus.year(), _focus.month(), _focus.day()); }

bool HistoryRangePicker::isSelectable(int year, int month, int day) const {
    const QDate d(year, month, day);
    return d.isValid() && d >= _minimum && d <= _maximum;
}

bool HistoryRangePicker::isInRange(int year, int month, int day) const {
    const QDate d(year, month, day);
    if (!_start.isValid()) return false;
    if (!_end.isValid()) return d == _start;
    return d >= _start && d <= _end;
}

// Two invalid dates compare equal, so without the check on _end an impossible day such as 30
// February would count as an edge while the end is still open.
bool HistoryRangePicker::isEdge(int year, int month, int day) const {
    const QDate d(year, month, day);
    return d == _start || (_end.isValid() && d == _end);
}

bool HistoryRangePicker::isFocus(int year, int month, int day) const { return QDate(year, month, day) == _focus; }

QString HistoryRangePicker::dayName(int year, int month, int day) const {
    const QDate d(year, month, day);
    if (!d.isValid()) return {};
    QString name = weekdayDate(d) + QLatin1Char(' ') + QString::number(d.year());
    // Edges are tested first because they also lie in the range and would otherwise be named as
    // mere inner days.
    if (isEdge(year, month, day)) name += QStringLiteral(", seleccionado");
    else if (isInRange(year, month, day)) name += QStringLiteral(", en el rango");
    return name;
}

// A pick closes the range only while an end is awaited: 10 then 15 gives 10 to 15, and 10 twice
// gives one day. With a complete range, as after reset, the pick becomes a new start and clears
// the end.
void HistoryRangePicker::choose(int year, int month, int day) {
    if (!isSelectable(year, month, day)) return;
    const QDate d(year, month, day);
    if (_start.isValid() && !_end.isValid() && d >= _start) {
        _end = d;
    } else {
        _start = d;
        _end = QDate();
    }
    _setFocus(d);
    _touch();
}

void HistoryRangePicker::chooseFocused() { choose(_focus.year(), _focus.month(), _focus.day()); }

// Steps past a bound stop at it, and the month shown follows the focus.
void HistoryRangePicker::moveFocus(int days) {
    _setFocus(std::clamp(_focus.addDays(days), _minimum, _maximum));
    _touch();
}

void HistoryRangePicker::showPreviousMonth() {
    if (!canGoBack()) return;
    _shown = _shown.addMonths(-1);
    // Keeps the day number where the month has it: from 31 March the focus goes to the last day of
    // February, and going on to January it stays on that number.
    _focus = std::clamp(QDate(_shown.year(), _shown.month(), std::min(_focus.day(), _shown.daysInMonth())),
                        _minimum, _maximum);
    _touch();
}

void HistoryRangePicker::showNextMonth() {
    if (!canGoForward()) return;
    _shown = _shown.addMonths(1);
    // In the month of the last permitted day the clamp matters: with today the 12th, a focus on
    // the 20th lands on the 12th.
    _focus = std::clamp(QDate(_shown.year(), _shown.month(), std::min(_focus.day(), _shown.daysInMonth())),
                        _minimum, _maximum);
    _touch();
}

void HistoryRangePicker::_setFocus(QDate day) {
    _focus = day;
    _shown = QDate(day.year(), day.month(), 1);
}

// Each told value is stored before its signal goes out, so a slot that calls back into the picker
// doesn't get the same change twice. revisionChanged is sent on every call, even if nothing else
// changed.
void HistoryRangePicker::_touch() {
    ++_revision;
    // The month's neighbours depend on the bounds too, which a new day moves.
    const bool month = _toldShown != _shown || _toldMinimum != _minimum || _toldMaximum != _maximum;
    _toldShown = _shown;
    _toldMinimum = _minimum;
    _toldMaximum = _maximum;
    if (month) emit shownMonthChanged();
    const bool selection = _toldStart != _start || _toldEnd != _end;
    _toldStart = _start;
    _toldEnd = _end;
    if (selection) emit selectionChanged();
    if (std::exchange(_toldFocus, _focus) != _focus) emit focusChanged();
    emit revisionChanged();
}

}  // namespace vxgo
