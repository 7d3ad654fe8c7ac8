/*
 * Lists attendance entries that have not reached the service and lets the worker retry, dismiss or
 * report them. The store behind _screens->unsent holds the truth: retry and dismiss act on it and
 * then call reload, and its watch callback does the same. _onEntries replaces the snapshot in
 * _entries, from which the rows, the summary and the report are all made.
 */
#include "features/attendance/presentation/ui/unsent_entries_view_model.h"

#include "core/async/connect_task.h"
#include "core/navigation/page_navigator.h"
#include "core/network/message_area.h"
#include "core/platform/clock.h"
#include "features/attendance/presentation/site_bloc.h"
#include "features/attendance/presentation/ui/attendance_formats.h"

#include <QDir>
#include <QSaveFile>

namespace vxgo {

namespace {

using State = UnsentAttendanceEntry::State;

QString dateTime(const QDateTime& at) { return at.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

// Waiting leaves the switch to be split by reason below. With no default case, a compiler that
// checks enum switches can point here when a state is added.
QString stateText(const UnsentAttendanceEntry& e) {
    switch (e.state) {
    case State::sending: return QStringLiteral("Enviando…");
    case State::refused: return QStringLiteral("Rechazado");
    case State::waiting: break;
    }
    // Refused before and tried again by itself: the worker may read why.
    return e.reason ? QStringLiteral("En espera (rechazado antes)") : QStringLiteral("En espera");
}

QString kindText(const UnsentAttendanceEntry& e) {
    return e.checkOut ? QStringLiteral("Check-out") : QStringLiteral("Check-in");
}

// The moment the entry records.
QString whenText(const UnsentAttendanceEntry& e) {
    // Needs both the flag and the time; a check-out without a time is described by its entry
    // alone.
    if (e.checkOut && e.checkOutAt)
        return QStringLiteral("Salida ") + dateTime(*e.checkOutAt) + QStringLiteral(" (entrada ") +
               dateTime(e.checkInAt) + QLatin1Char(')');
    return QStringLiteral("Entrada ") + dateTime(e.checkInAt);
}

// Callers ask only when the count is above zero, so no row or report speaks of 0 attempts.
QString attemptsText(qint64 n) {
    return n == 1 ? QStringLiteral("1 intento rechazado") : QStringLiteral("%1 intentos rechazados").arg(n);
}

// The store is passed by value so that the coroutine's frame keeps it alive while suspended, even
// if the page closes meanwhile. With no store the list is empty, which the summary then reports as
// everything sent.
QCoro::Task<QList<UnsentAttendanceEntry>> readEntries(std::shared_ptr<UnsentAttendance> unsent) {
    if (!unsent) co_return {};
    auto reading = unsent->entries();
    co_return co_await reading;
}

QCoro::Task<> retryEntries(std::shared_ptr<UnsentAttendance> unsent, QList<qint64> ids) {
    if (!unsent) co_return;
    auto retrying = unsent->retry(std::move(ids));
    co_await retrying;
}

QCoro::Task<> dismissEntry(std::shared_ptr<UnsentAttendance> unsent, qint64 id) {
    if (!unsent) co_return;
    auto dismissing = unsent->dismiss(id);
    co_await dismissing;
}

}  // namespace

// The watch is registered before the first read, so an entry that changes during that read sets
// off another one.
UnsentEntriesViewModel::UnsentEntriesViewModel(AttendanceScreensPtr screens, QObject* parent)
    : QObject(parent),
      _screens(std::move(screens)),
      _rows(new KeyedListModel(
          {"entryId", "kind", "site", "when", "stateText", "refused", "sending", "reason", "attempts", "lastTry"},
          "entryId", this)) {
    _rows->setLoading(true);
    if (_screens->unsent) _watch = _screens->unsent->watch([this] { reload(); });
    reload();
}

// The watch callback captures this, so it must be removed before the object goes. _watch is set
// only when a store exists, which is why the store needs no check of its own here.
UnsentEntriesViewModel::~UnsentEntriesViewModel() {
    if (_watch) _screens->unsent->unwatch(_watch);
}

// Requests made during a read are folded into one: three changes while reading cause a single
// further read after it, not three.
void UnsentEntriesViewModel::reload() {
    if (_reading) {
        _reloadAgain = true;  // one read at a time; the newest state wins
        return;
    }
    _reading = true;
    connectTask(readEntries(_screens->unsent), this, &UnsentEntriesViewModel::_onEntries);
}

void UnsentEntriesViewModel::_onEntries(QList<UnsentAttendanceEntry> entries) {
    // Summary and refusal are computed from _entries, so their old values must be taken before it
    // is replaced, or the comparisons below would find no change.
    const QString summaryBefore = summary();
    const bool refusedBefore = anyRefused();
    _entries = std::move(entries);
    QList<QVariantMap> rows;
    for (const auto& e : _entries) {
        QVariantMap row;
        row[QStringLiteral("entryId")] = e.entryId;
        row[QStringLiteral("kind")] = kindText(e);
        row[QStringLiteral("site")] = _siteName(e.siteId);
        row[QStringLiteral("when")] = whenText(e);
        row[QStringLiteral("stateText")] = stateText(e);
        row[QStringLiteral("refused")] = e.state == State::refused;
        row[QStringLiteral("sending")] = e.state == State::sending;
        row[QStringLiteral("reason")] = e.reason.value_or(QString());
        row[QStringLiteral("attempts")] = e.attempts > 0 ? attemptsText(e.attempts) : QString();
        row[QStringLiteral("lastTry")] =
            e.lastTriedAt ? QStringLiteral("Último intento: ") + dateTime(*e.lastTriedAt) : QString();
        rows.append(row);
    }
    _rows->setRows(std::move(rows));
    _rows->setLoading(false);
    // Cleared before the reload at the end; while it is set, reload would only raise _reloadAgain
    // and return.
    _reading = false;
    if (std::exchange(_loading, false)) emit loadingChanged();
    if (summary() != summaryBefore) emit summaryChanged();
    if (anyRefused() != refusedBefore) emit anyRefusedChanged();
    // Runs last, once this result is in place. The flag is lowered before reload is called, so one
    // request leads to one more read.
    if (std::exchange(_reloadAgain, false)) reload();
}

QString UnsentEntriesViewModel::_siteName(const QString& siteId) const {
    if (_screens->siteBloc)
        if (auto* loaded = std::get_if<SiteLoaded>(&_screens->siteBloc->state()))
            for (const auto& site : loaded->sites)
                if (site.id == siteId) return site.name;
    // Used when the sites aren't loaded or the id isn't among them: id 42 gives "Sitio 42".
    return QStringLiteral("Sitio ") + siteId;
}

QString UnsentEntriesViewModel::countText(qsizetype n) {
    return n == 1 ? QStringLiteral("1 registro sin enviar") : QStringLiteral("%1 registros sin enviar").arg(n);
}

// An empty list means nothing until the first read has finished, so no text is given before then.
QString UnsentEntriesViewModel::summary() const {
    if (_entries.isEmpty()) return _loading ? QString() : QStringLiteral("Todo se ha enviado");
    return countText(_entries.size());
}

bool UnsentEntriesViewModel::anyRefused() const {
    return std::any_of(_entries.begin(), _entries.end(),
                       [](const UnsentAttendanceEntry& e) { return e.state == State::refused; });
}

void UnsentEntriesViewModel::retry(qint64 entryId) {
    connectTask(retryEntries(_screens->unsent, {entryId}), this, &UnsentEntriesViewModel::reload);
}

// Sends the ids of all entries from the last read, whatever their state; the refused ones are not
// singled out.
void UnsentEntriesViewModel::retryAll() {
    QList<qint64> ids;
    for (const auto& e : _entries) ids.append(e.entryId);
    connectTask(retryEntries(_screens->unsent, ids), this, &UnsentEntriesViewModel::reload);
}

void UnsentEntriesViewModel::dismiss(qint64 entryId) {
    // Judged by the last snapshot, so an id that is not in it is turned away as well.
    const bool refused = std::any_of(_entries.begin(), _entries.end(), [entryId](const UnsentAttendanceEntry& e) {
        return e.entryId == entryId && e.state == State::refused;
    });
    if (!refused) return;  // only what the service refused, once read
    connectTask(dismissEntry(_screens->unsent, entryId), this, &UnsentEntriesViewModel::reload);
}

QString UnsentEntriesViewModel::report() const {
    QString text = QStringLiteral("Registros sin enviar de %1 (usuario %2), %3\n")
                       .arg(_screens->displayName, _screens->userId, dateTime(_screens->clock->now()));
    for (const auto& e : _entries) {
        // The three values go into one arg call, which fills the markers in a single pass; with
        // chained calls, a site name containing "%3" would be taken for a marker.
        text += QStringLiteral("\n%1 · %2 · %3\n").arg(kindText(e), _siteName(e.siteId), whenText(e));
        text += QStringLiteral("  Registro: %1\n").arg(e.recordId);
        text += QStringLiteral("  Estado: %1").arg(stateText(e));
        if (e.attempts > 0) text += QStringLiteral(" · ") + attemptsText(e.attempts);
        if (e.lastTriedAt) text += QStringLiteral(" · último intento ") + dateTime(*e.lastTriedAt);
        text += QLatin1Char('\n');
        // The reason follows the entry's own state, so a waiting entry that was refused earlier
        // still shows why.
        if (e.reason) text += QStringLiteral("  Motivo: %1\n").arg(*e.reason);
    }
    return text;
}

namespace {

// The outcome of what the worker just did, in front of any message up.
void tell(MessageArea* messages, Toast toast) {
    if (!messages) return;
    toast.immediate = true;
    messages->show(std::move(toast));
}

}  // namespace

void UnsentEntriesViewModel::copyReport() {
    if (_screens->copyText) _screens->copyText(report());
    tell(_screens->messages, successToast(QStringLiteral("Copiado al portapapeles")));
}

// Written whole or not at all, readable by its owner only: it names the
// worker, their sites and hours.
void UnsentEntriesViewModel::saveReport() {
    // The name is exact to the second. Two reports saved within the same second share it, and the
    // later one replaces the earlier.
    const QString name = QStringLiteral("vorlantix-sin-enviar-%1.txt")
                             .arg(_screens->clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QDir(_screens->reportsDir).filePath(name);
    QSaveFile file(path);
    // Each step runs only if the one before succeeded. The empty check matters because an empty
    // directory would resolve to the current one. Permissions are narrowed before any content is
    // written, and commit comes last: until then QSaveFile holds a temporary file, which it
    // discards if commit is never reached.
    const bool saved = !_screens->reportsDir.isEmpty() && QDir().mkpath(_screens->reportsDir) &&
                       file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(report().toUtf8()) >= 0 && file.commit();
    tell(_screens->messages, saved ? successToast(QStringLiteral("Guardado en ") + QDir::toNativeSeparators(path))
                                   : errorToast(QStringLiteral("No se pudo guardar el archivo")));
}

void UnsentEntriesViewModel::back() {
    if (_screens->navigator) _screens->navigator->pop();
}

// The navigator is tested before the page is created, since without one nothing would take it.
// Callers must expect a null result; otherwise the pointer returned is the page just pushed.
UnsentEntriesViewModel* openUnsentEntries(const AttendanceScreensPtr& screens) {
    if (!screens || !screens->navigator) return nullptr;
    auto* viewModel = new UnsentEntriesViewModel(screens);
    screens->navigator->push(viewModel);
    return viewModel;
}

}  // namespace vxgo
