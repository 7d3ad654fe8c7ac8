#pragma once

#include <QDate>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vxgo {

// The rules of the home's date-range picker: which days may be chosen (from
// 1 January two years back up to today), the month shown, the day with the
// keyboard focus, and a range chosen by two picks (start, then end).
class HistoryRangePicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the attendance home")
    // The month shown: its year, number (1..12), title and neighbours.
    Q_PROPERTY(int year READ year NOTIFY shownMonthChanged)
    Q_PROPERTY(int month READ month NOTIFY shownMonthChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY shownMonthChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY shownMonthChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY shownMonthChanged)
    // The range picked so far.
    Q_PROPERTY(QString selectionLabel READ selectionLabel NOTIFY selectionChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY selectionChanged)
    Q_PROPERTY(QString focusLabel READ focusLabel NOTIFY focusChanged)
    // Changes whenever any day's look may change (QML bindings read it).
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    HistoryRangePicker(QDate today, QObject* parent = nullptr);

    // Starts over with a range preselected; with `today`, the days that may
    // be chosen end there (a window kept open past midnight moves on).
    void reset(QDate start, QDate end, QDate today = {});

    QDate minimum() const { return _minimum; }
    QDate maximum() const { return _maximum; }
    QDate start() const { return _start; }
    QDate end() const { return _end; }
    QDate focus() const { return _focus; }
    int year() const { return _shown.year(); }
    int month() const { return _shown.month(); }
    QString monthTitle() const;
    bool canGoBack() const { return _shown > QDate(_minimum.year(), _minimum.month(), 1); }
    bool canGoForward() const { return _shown < QDate(_maximum.year(), _maximum.month(), 1); }
    QString selectionLabel() const;
    bool canConfirm() const { return _start.isValid() && _end.isValid(); }
    QString focusLabel() const;
    int revision() const { return _revision; }

    Q_INVOKABLE bool isSelectable(int year, int month, int day) const;
    Q_INVOKABLE bool isInRange(int year, int month, int day) const;
    Q_INVOKABLE bool isEdge(int year, int month, int day) const;
    Q_INVOKABLE bool isFocus(int year, int month, int day) const;
    Q_INVOKABLE QString dayName(int year, int month, int day) const;

    // A click or Enter on a day: the first pick is the start, the second
    // (on or after it) the end; a pick before the start starts over.
    Q_INVOKABLE void choose(int year, int month, int day);
    Q_INVOKABLE void chooseFocused();
    Q_INVOKABLE void moveFocus(int days);
    Q_INVOKABLE void showPreviousMonth();
    Q_INVOKABLE void showNextMonth();

signals:
    void shownMonthChanged();
    void selectionChanged();
    void focusChanged();
    void revisionChanged();

private:
    void _setFocus(QDate day);
    void _touch();

    QDate _minimum;
    QDate _maximum;
    QDate _shown;  // first day of the month shown
    QDate _focus;
    QDate _start;
    QDate _end;
    int _revision = 0;
    // What the last notification told, to tell only what changed since.
    QDate _toldShown, _toldMinimum, _toldMaximum, _toldFocus, _toldStart, _toldEnd;
};

}  // namespace vxgo
