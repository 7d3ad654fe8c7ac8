/*
 * Lists one worker's check-ins and check-outs that are still in the outbox, and lets them be sent
 * again or dismissed. entries() joins outbox rows to attendance records in one transaction, then
 * marks the entry the engine is sending. dismiss() deletes entries and marks their record in one
 * transaction and tells the watchers afterwards, while retry() is left to the engine. Watchers
 * hear of changes through changed(), called after a dismissal and by the engine once the first
 * watcher has registered.
 */
#include "features/attendance/data/unsent_attendance.h"

#include "core/database/app_database.h"
#include "features/attendance/data/attendance_tables.h"
#include "core/sync/sync_engine.h"
#include "features/attendance/data/attendance_outbox.h"

namespace vxgo {

namespace {

using State = UnsentAttendanceEntry::State;

// The record an attendance entry names: a check-in's "client_id", a
// check-out's "record_id". Payloads that are not JSON name none.
const char* const kRecordOfEntry =
    "CASE WHEN json_valid(o.\"payload\") THEN COALESCE(json_extract(o.\"payload\", '$.client_id'), "
    "json_extract(o.\"payload\", '$.record_id')) END";

// A column that holds no text, such as NULL, gives none instead of an error.
std::optional<QString> optionalText(const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    return std::nullopt;
}

// Stored times are whole seconds since the epoch. A stored 0 is therefore a real time in 1970, not
// a missing one.
std::optional<QDateTime> optionalTime(const SqlValue& value) {
    if (const auto* secs = std::get_if<qint64>(&value)) return QDateTime::fromSecsSinceEpoch(*secs, Qt::LocalTime);
    return std::nullopt;
}

qint64 number(const SqlValue& value) {
    const auto* n = std::get_if<qint64>(&value);
    return n ? *n : 0;
}

QList<UnsentAttendanceEntry> readEntries(SqlConnection& c, const QString& userId, const QString& tenantId) {
    // The table alias must stay `o`, because kRecordOfEntry refers to it. The inner join leaves
    // out an entry that names no record, or one not stored here: its key is NULL or unmatched.
    // User and tenant are checked on the record.
    const std::string sql =
        std::string("SELECT o.\"id\", o.\"operation\", o.\"status\", o.\"attempts\", o.\"last_error\", "
                    "o.\"last_attempt_at\", a.\"id\", a.\"site_id\", a.\"check_in_at\", a.\"check_out_at\" "
                    "FROM \"outbox_table\" o JOIN \"attendance_records_table\" a ON a.\"id\" = ") +
        kRecordOfEntry +
        " WHERE o.\"feature\" = ? AND o.\"operation\" IN (?, ?) AND a.\"user_id\" = ? AND a.\"tenant_id\" = ? "
        "ORDER BY o.\"id\"";
    QList<UnsentAttendanceEntry> found;
    for (const auto& row : c.query(sql, {attendance_outbox::feature, attendance_outbox::checkIn,
                                         attendance_outbox::checkOut, userId, tenantId})) {
        UnsentAttendanceEntry e;
        // The indexes follow the order of the SELECT list above, so a column added there in the
        // middle shifts the ones after it.
        e.entryId = number(row.at(0));
        e.checkOut = optionalText(row.at(1)) == attendance_outbox::checkOut;
        // Any status but "failed" counts as waiting. Sending cannot be told from the row and is
        // filled in by withSending().
        const bool failed = optionalText(row.at(2)) == QStringLiteral("failed");
        e.state = failed ? State::refused : State::waiting;
        e.attempts = number(row.at(3));
        e.reason = optionalText(row.at(4));
        e.lastTriedAt = optionalTime(row.at(5));
        e.recordId = optionalText(row.at(6)).value_or(QString());
        e.siteId = optionalText(row.at(7)).value_or(QString());
        e.checkInAt = optionalTime(row.at(8)).value_or(QDateTime());
        e.checkOutAt = optionalTime(row.at(9));
        found.append(e);
    }
    return found;
}

const QString kDismissedWithoutReason = QStringLiteral("Descartado sin enviar");

// Must run inside a transaction, so that the status check, the delete and the mark hold together.
// With a refused check-in as entry 5 and its check-out as entry 8, dismissing 5 removes both,
// whatever the status of 8; dismissing a refused 8 leaves 5 in place.
void dismissRefused(SqlConnection& c, qint64 entryId) {
    const std::string entrySql = std::string("SELECT o.\"last_error\", ") + kRecordOfEntry +
                                 " FROM \"outbox_table\" o WHERE o.\"id\" = ? AND o.\"feature\" = ? AND "
                                 "o.\"status\" = 'failed'";
    const auto rows = c.query(entrySql, {entryId, attendance_outbox::feature});
    // No row means that the entry is gone, belongs to another feature or is no longer refused.
    if (rows.empty()) return;
    // Both values are copied out first, because the delete removes the row that holds them.
    const auto reason = optionalText(rows.front().at(0));
    const auto record = optionalText(rows.front().at(1));
    // Without a record id there is nothing to mark and no related entry to look for, so this one
    // row goes alone.
    if (!record) {
        TableOps<OutboxTable>{c}.remove(OutboxTable::id.equals(entryId));
        return;
    }
    // This entry and the later ones of its record: none of them could go.
    c.execute(std::string("DELETE FROM \"outbox_table\" AS o WHERE o.\"feature\" = ? AND o.\"id\" >= ? AND ") +
                  kRecordOfEntry + " = ?",
              {attendance_outbox::feature, entryId, *record});
    AttendanceRecordsTableCompanion mark;
    // The entry that held the refusal text is gone by now, so the record takes it over. The fixed
    // text stands in when the entry had none.
    mark.unsentReason = std::optional<QString>(reason.value_or(kDismissedWithoutReason));
    mark.isSynced = false;
    TableOps<AttendanceRecordsTable>{c}.update(AttendanceRecordsTable::id.equals(*record), mark);
}

// (Worker jobs are built in ordinary functions: see "Coroutines and GCC 12"
// in the README.)
QCoro::Task<QList<UnsentAttendanceEntry>> read(AppDatabase& db, QString userId, QString tenantId) {
    // The strings move into the job, which may run after this function has returned.
    return db.transaction([userId = std::move(userId), tenantId = std::move(tenantId)](SqlConnection& c) {
        return readEntries(c, userId, tenantId);
    });
}

QCoro::Task<> dismissOne(AppDatabase& db, qint64 entryId) {
    return db.transaction([entryId](SqlConnection& c) { dismissRefused(c, entryId); });
}

}  // namespace

UnsentAttendance::UnsentAttendance(AppDatabase& database, std::shared_ptr<SyncEngine> engine, QString userId,
                                   QString tenantId)
    : _db(database), _engine(std::move(engine)), _userId(std::move(userId)), _tenantId(std::move(tenantId)) {}

UnsentAttendance::~UnsentAttendance() {
    // The engine's callback holds a bare `this`, so it must be withdrawn before the object goes.
    if (_engineWatch) _engine->unwatch(_engineWatch);
}

namespace {

// Free coroutines holding what they need by value: the object may go
// while they wait.
QCoro::Task<QList<UnsentAttendanceEntry>> withSending(QCoro::Task<QList<UnsentAttendanceEntry>> reading,
                                                      std::shared_ptr<SyncEngine> engine) {
    auto found = co_await reading;
    // The engine is asked after the rows have been read, and its answer overrides the stored
    // state. Without an engine the states stay as read.
    if (const auto sending = engine ? engine->entryInFlight() : std::nullopt)
        for (auto& entry : found)
            if (entry.entryId == *sending) entry.state = State::sending;
    co_return found;
}

QCoro::Task<> dismissThenTell(QCoro::Task<> dismissing, std::weak_ptr<UnsentAttendance> weak) {
    co_await dismissing;
    // Reached only when the transaction succeeded: an error goes to the caller and no watcher is
    // told. A dismissal that found nothing to remove still tells them.
    if (auto self = weak.lock()) self->changed();
}

QCoro::Task<> nothing() { co_return; }

}  // namespace

QCoro::Task<QList<UnsentAttendanceEntry>> UnsentAttendance::entries() {
    return withSending(read(_db, _userId, _tenantId), _engine);
}

QCoro::Task<> UnsentAttendance::retry(QList<qint64> entryIds) {
    if (!_engine) return nothing();
    return _engine->retry(std::move(entryIds));
}

QCoro::Task<> UnsentAttendance::dismiss(qint64 entryId) {
    return dismissThenTell(dismissOne(_db, entryId), weak_from_this());
}

int UnsentAttendance::watch(std::function<void()> onChange) {
    // One engine subscription serves all watchers and stays until destruction, even after the last
    // unwatch(). Zero stands for not subscribed.
    if (!_engineWatch && _engine) _engineWatch = _engine->watch([this] { changed(); });
    // Tokens start at 1 and are not reused: after 1 and 2, removing 2 still makes the next one 3.
    const int token = ++_nextWatcher;
    _watchers.emplace(token, std::move(onChange));
    return token;
}

void UnsentAttendance::unwatch(int token) { _watchers.erase(token); }

void UnsentAttendance::changed() {
    // The loop runs over a copy because a callback may call watch() or unwatch(), which would
    // otherwise change the map under it. A watcher removed during a round may still be called in
    // that round, and one added waits for the next.
    const auto watchers = _watchers;
    for (const auto& [token, onChange] : watchers) onChange();
}

}  // namespace vxgo
