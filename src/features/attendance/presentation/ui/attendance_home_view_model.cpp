/*
 * Drives the attendance home page: it turns the states of the history and site machines into list
 * rows and a body state, and keeps the banner of unsent entries. A state change in either machine
 * runs the same rebuild, which reads both current states, so site names may arrive before or after
 * the records. A new range, a finished synchronisation and the closing of the site list or the
 * unsent page all end in a reload, which asks the history machine for the range and reads the
 * unsent entries again.
 */
#include "features/attendance/presentation/ui/attendance_home_view_model.h"

#include "core/async/connect_task.h"
#include "core/database/sql_value.h"
#include "core/models/notify.h"
#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "core/platform/clock.h"
#include "features/attendance/presentation/attendance_bloc.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_formats.h"
#include "features/attendance/presentation/ui/site_list_view_model.h"
#include "features/attendance/presentation/ui/unsent_entries_view_model.h"

#include <QTimer>

namespace vxgo {

namespace {

// The function is taken by value so that it lives in the coroutine's frame: if it is a lambda with
// captures, its own coroutine may still use them after a suspension. An unset function gives a
// task that does nothing.
QCoro::Task<> runSynchronise(std::function<QCoro::Task<>()> synchronise) {
    if (!synchronise) co_return;
    auto running = synchronise();
    co_await running;
}

// A role must be listed here or among the flags to reach both the model's roles and the blank row;
// text roles start as "", flags as false.
constexpr const char* kTextRoles[] = {"key",  "kind",    "label", "total",    "icon",
                                      "checkIn", "checkOut", "tail", "siteName", "syncLabel"};
constexpr const char* kFlagRoles[] = {"voided", "synced", "faceVerified", "notSent", "late"};

QList<QByteArray> rowRoles() {
    QList<QByteArray> roles;
    for (const char* role : kTextRoles) roles.append(role);
    for (const char* role : kFlagRoles) roles.append(role);
    return roles;
}

// Every row carries every role, so the list's bindings never read a missing one.
QVariantMap blankRow() {
    QVariantMap row;
    for (const char* key : kTextRoles) row[QString::fromLatin1(key)] = QString();
    for (const char* key : kFlagRoles) row[QString::fromLatin1(key)] = false;
    return row;
}

QVariantMap recordRow(const AttendanceRecord& r, const QHash<QString, QString>& siteNames) {
    QVariantMap row = blankRow();
    const bool voided = r.isVoided();
    // The prefix keeps record keys apart from the "day:" keys, as both kinds of row share one
    // model.
    row[QStringLiteral("key")] = QStringLiteral("record:") + r.id;
    row[QStringLiteral("kind")] = QStringLiteral("record");
    // Voided wins over the check-in method.
    row[QStringLiteral("icon")] = voided ? QStringLiteral("block")
                                         : (r.method == CheckInMethod::qr ? QStringLiteral("qr_code_2")
                                                                         : QStringLiteral("location_on"));
    row[QStringLiteral("voided")] = voided;
    row[QStringLiteral("checkIn")] = formatTime(r.checkInAt);
    row[QStringLiteral("checkOut")] = r.checkOutAt ? formatTime(*r.checkOutAt) : QString();
    QString tail;
    // A closed stay of 90 minutes reads "· 1h 30m", even when voided, though the day's total
    // leaves it out; a voided stay without check-out has no tail.
    if (r.checkOutAt) tail = QStringLiteral("· ") + formatDuration(r.checkInAt.secsTo(*r.checkOutAt));
    else if (!voided) tail = QStringLiteral("· en curso");
    row[QStringLiteral("tail")] = tail;
    // Empty while the site is unknown; the rebuild that follows the loading of the sites fills it
    // in.
    row[QStringLiteral("siteName")] = siteNames.value(r.siteId);
    row[QStringLiteral("synced")] = r.isSynced;
    row[QStringLiteral("faceVerified")] = r.faceVerified.value_or(false);
    // Dismissed by the worker after the service refused it: nothing will
    // send it, and "Sincronizar" would promise otherwise.
    const bool notSent = !r.isSynced && r.unsentReason.has_value();
    row[QStringLiteral("notSent")] = notSent;
    row[QStringLiteral("syncLabel")] = r.isSynced ? QStringLiteral("Sincronizado")
                                       : notSent  ? QStringLiteral("No enviado")
                                                  : QStringLiteral("Sincronizar");
    // A QR check-in the service received well after its moment.
    row[QStringLiteral("late")] = r.method == CheckInMethod::qr && r.receivedLate;
    return row;
}

}  // namespace

namespace {

// Nothing when the store cannot be read: the banner keeps what it showed,
// and the next change reads again.
QCoro::Task<std::optional<QList<UnsentAttendanceEntry>>> readUnsent(std::shared_ptr<UnsentAttendance> unsent) {
    // Without a store there is nothing unsent: an empty list, which clears the banner, unlike the
    // empty optional of a failed read, which leaves it alone.
    if (!unsent) co_return QList<UnsentAttendanceEntry>{};
    std::optional<QList<UnsentAttendanceEntry>> entries;
    try {
        auto reading = unsent->entries();
        entries = co_await reading;
    } catch (const DatabaseException&) {
    }
    co_return entries;
}

}  // namespace

// The screens must stay declared before the picker, whose initializer already reads the clock
// through them. The clock is used without a check, so it must be set.
AttendanceHomeViewModel::AttendanceHomeViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _picker(new HistoryRangePicker(_screens->clock->now().date(), this)),
      _rows(new KeyedListModel(rowRoles(), "key", this)) {
    _rows->setLoading(true);
    // The callback holds a bare `this`, so the destructor has to end the watch.
    if (_screens->unsent) _unsentWatch = _screens->unsent->watch([this] { _readUnsent(); });
    const auto range = defaultHistoryRange(_screens->clock->now());
    _start = range.start.date();
    _end = range.end.date();
    if (_screens->historyBloc)
        connect(_screens->historyBloc.get(), &BlocBase::stateChanged, this, &AttendanceHomeViewModel::_update);
    if (_screens->siteBloc)
        connect(_screens->siteBloc.get(), &BlocBase::stateChanged, this, &AttendanceHomeViewModel::_update);
    // The machines are shared by the session's pages and may already hold a state; the connections
    // above report only later changes.
    _update();
    // Once the page is on screen.
    QTimer::singleShot(0, this, &AttendanceHomeViewModel::reload);
}

AttendanceHomeViewModel::~AttendanceHomeViewModel() {
    // Zero means no watch was registered, which is also the case when the session has no unsent
    // store.
    if (_unsentWatch) _screens->unsent->unwatch(_unsentWatch);
}

QDate AttendanceHomeViewModel::_today() const { return _screens->clock->now().date(); }

void AttendanceHomeViewModel::_readUnsent() {
    if (!_screens->unsent) return;
    // One read at a time. Requests that come in meanwhile only set a flag, so three changes during
    // a read lead to one further read, not three.
    if (std::exchange(_readingUnsent, true)) {
        _unsentAgain = true;
        return;
    }
    connectTask(readUnsent(_screens->unsent), this, &AttendanceHomeViewModel::_onUnsent);
}

void AttendanceHomeViewModel::_onUnsent(std::optional<QList<UnsentAttendanceEntry>> read) {
    // Cleared before anything else: a repeat started below would otherwise find a read still
    // marked as running, and no read would start again.
    _readingUnsent = false;
    if (!read) {
        if (std::exchange(_unsentAgain, false)) _readUnsent();
        return;
    }
    const QList<UnsentAttendanceEntry>& entries = *read;
    // Refused entries are part of the full count as well, so the second half of the text narrows
    // the first.
    const qsizetype refused = std::count_if(entries.begin(), entries.end(), [](const UnsentAttendanceEntry& e) {
        return e.state == UnsentAttendanceEntry::State::refused;
    });
    QString text;
    if (!entries.isEmpty()) {
        text = UnsentEntriesViewModel::countText(entries.size());
        if (refused > 0)
            text += refused == 1 ? QStringLiteral(" · 1 rechazado") : QStringLiteral(" · %1 rechazados").arg(refused);
    }
    assignAndNotify(this, &AttendanceHomeViewModel::unsentTextChanged, _unsentText, text);
    assignAndNotify(this, &AttendanceHomeViewModel::unsentRefusedChanged, _unsentRefused, refused > 0);
    // The result is shown first, then read again if something changed while it was being fetched.
    if (std::exchange(_unsentAgain, false)) _readUnsent();
}

// What was sent or dismissed there shows in the history once the page closes.
void AttendanceHomeViewModel::openUnsent() {
    // With this page as the receiver, the connection ends with it if it is destroyed before the
    // other page.
    if (auto* page = openUnsentEntries(_screens))
        connect(page, &QObject::destroyed, this, &AttendanceHomeViewModel::reload);
}

bool AttendanceHomeViewModel::canManageTeam() const { return _screens->canManageTeam && _screens->canManageTeam(); }

QString AttendanceHomeViewModel::rangeLabel() const {
    // The flag decides, not the dates: the same seven days picked by hand show as dates. The
    // qualified name is needed because this method hides the free function.
    return _isDefault ? QStringLiteral("Última semana") : vxgo::rangeLabel(_start, _end);
}

void AttendanceHomeViewModel::reload() {
    _readUnsent();
    if (!_screens->historyBloc) return;
    // The last day is included up to 23:59:59, so "3 feb – 9 feb" asks from the start of 3
    // February to the last second of 9 February, local time.
    _screens->historyBloc->add(AttendanceHistoryLoadRequested{
        _screens->userId, _start.startOfDay(), QDateTime(_end, QTime(23, 59, 59))});
}

void AttendanceHomeViewModel::resetRange() {
    // Worked out anew from the clock, so a page left open past midnight moves on to the new day.
    const auto range = defaultHistoryRange(_screens->clock->now());
    _start = range.start.date();
    _end = range.end.date();
    _isDefault = true;
    // Sent once dates and flag are all set, because the label and the default mark are both read
    // again on this signal.
    emit rangeChanged();
    reload();
}

// Today is passed each time, since the picker was built with the date on which the page was
// created.
void AttendanceHomeViewModel::preparePicker() { _picker->reset(_start, _end, _today()); }

void AttendanceHomeViewModel::confirmPicker() {
    // While the picker cannot confirm, the range stays and nothing is reloaded.
    if (_picker->canConfirm()) setRange(_picker->start(), _picker->end());
}

void AttendanceHomeViewModel::setRange(QDate start, QDate end) {
    _start = start;
    _end = end;
    _isDefault = false;
    emit rangeChanged();
    reload();
}

void AttendanceHomeViewModel::syncNow() {
    if (_screens->messages) {
        Toast toast;
        toast.text = QStringLiteral("Sincronizando...");
        toast.displayTime = std::chrono::milliseconds(1000);
        _screens->messages->show(std::move(toast));
    }
    // The toast is not waited for; its one second says nothing about how long the synchronisation
    // takes.
    connectTask(runSynchronise(_screens->synchronise), this, &AttendanceHomeViewModel::_onSynchronised);
}

void AttendanceHomeViewModel::_onSynchronised() { reload(); }

void AttendanceHomeViewModel::newCheckIn() {
    // Checked before the view model is created: it has no parent, so without a push nothing would
    // own it.
    if (!_screens->navigator) return;
    auto* list = new SiteListViewModel(_screens);
    // The window deletes the list's view model with its page, however it is
    // closed; the history then reloads if this page is still there.
    connect(list, &QObject::destroyed, this, &AttendanceHomeViewModel::reload);
    _screens->navigator->push(list);
}

void AttendanceHomeViewModel::openTeam() {
    // The right is asked for again here, not only when the page shows the entry.
    if (canManageTeam() && _screens->openTeam) _screens->openTeam();
}

void AttendanceHomeViewModel::signOut() {
    if (_screens->signOut) _screens->signOut();
}

void AttendanceHomeViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

void AttendanceHomeViewModel::_update() {
    QHash<QString, QString> siteNames;
    if (_screens->siteBloc)
        if (auto* loaded = std::get_if<SiteLoaded>(&_screens->siteBloc->state()))
            for (const auto& site : loaded->sites) siteNames.insert(site.id, site.name);

    QList<QVariantMap> rows;
    QString errorMessage;
    // A copy, so the pointers taken from it below stay valid even if a notification leads to a new
    // state. Without a history machine the page stays in its loading form.
    const AttendanceHistoryState state =
        _screens->historyBloc ? _screens->historyBloc->state() : AttendanceHistoryState{AttendanceHistoryInitial{}};
    if (auto* loaded = std::get_if<AttendanceHistoryLoaded>(&state)) {
        const QDate today = _today();
        for (const auto& row : groupByDay(loaded->records)) {
            if (auto* header = std::get_if<DayHeaderRow>(&row)) {
                QVariantMap map = blankRow();
                // Built from the date, not the label, so the row keeps its identity when "Hoy"
                // becomes "Ayer".
                map[QStringLiteral("key")] = QStringLiteral("day:") + header->day.toString(Qt::ISODate);
                map[QStringLiteral("kind")] = QStringLiteral("day");
                map[QStringLiteral("label")] = dayLabel(header->day, today);
                // A day with only open or voided stays shows no total instead of "Total 0m".
                map[QStringLiteral("total")] = header->totalSeconds > 0
                                                   ? QStringLiteral("Total ") + formatDuration(header->totalSeconds)
                                                   : QString();
                rows.append(map);
            } else {
                rows.append(recordRow(std::get<AttendanceRecord>(row), siteNames));
            }
        }
        // Rows go in before the body changes, so the list is already filled when it appears; the
        // count read below depends on this order too.
        _rows->setRows(std::move(rows));
        _rows->setLoading(false);
        assignAndNotify(this, &AttendanceHomeViewModel::errorMessageChanged, _errorMessage, errorMessage);
        assignAndNotify(this, &AttendanceHomeViewModel::bodyChanged, _body,
                        _rows->count() == 0 ? Body::Empty : Body::List);
    } else if (auto* error = std::get_if<AttendanceHistoryError>(&state)) {
        // Unlike loading, an error drops the old rows.
        _rows->setRows({});
        _rows->setLoading(false);
        assignAndNotify(this, &AttendanceHomeViewModel::errorMessageChanged, _errorMessage, error->message);
        assignAndNotify(this, &AttendanceHomeViewModel::bodyChanged, _body, Body::Error);
    } else {
        // The rows stay while the next load runs (the list is hidden
        // meanwhile), so a refresh that brings the same records back
        // changes no row.
        _rows->setLoading(true);
        // Clears the message of an earlier failed load.
        assignAndNotify(this, &AttendanceHomeViewModel::errorMessageChanged, _errorMessage, errorMessage);
        assignAndNotify(this, &AttendanceHomeViewModel::bodyChanged, _body, Body::Loading);
    }
}

void openAttendanceHome(const AttendanceScreensPtr& screens) {
    // Without screens or a navigator no page is built, as nothing could take it over.
    if (!screens || !screens->navigator) return;
    screens->navigator->push(new AttendanceHomeViewModel(screens));
}

}  // namespace vxgo
