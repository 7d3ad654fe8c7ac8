#include "features/attendance/data/attendance_local_datasource.h"

#include "core/database/app_database.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "core/sync/outbox_replayer.h"
#include "features/attendance/data/attendance_outbox.h"


namespace vxgo {

namespace {

// The synchronous steps, run on the database worker inside a transaction.

OutboxTableCompanion outboxEntry(const QString& operation, const Json& payload, const QDateTime& createdAt) {
    return outbox_payload::entry(attendance_outbox::feature, operation, payload, createdAt);
}

AttendanceRecordsTableData insertAndRead(SqlConnection& c, const AttendanceRecordsTableCompanion& row) {
    auto records = TableOps<AttendanceRecordsTable>{c};
    records.insert(row);
    return records.getSingle(AttendanceRecordsTable::id.equals(row.id.get()));
}

AttendanceRecordsTableData setCheckOut(SqlConnection& c, const QDateTime& checkOutAt, const QString& recordId) {
    auto records = TableOps<AttendanceRecordsTable>{c};
    AttendanceRecordsTableCompanion change;
    change.checkOutAt = std::optional<QDateTime>(checkOutAt);
    change.isSynced = false;
    records.update(AttendanceRecordsTable::id.equals(recordId), change);
    return records.getSingle(AttendanceRecordsTable::id.equals(recordId));
}

QCoro::Task<std::optional<AttendanceRecordsTableData>> firstOf(QCoro::Task<QList<AttendanceRecordsTableData>> rows) {
    const auto found = co_await rows;
    if (found.isEmpty()) co_return std::nullopt;
    co_return found.first();
}

// The moment of the user's earliest check-in still on its way to the service
// (its entry queued, a dismissed one has none) that lies after `after`. Read
// from the entry, which keeps the milliseconds the row drops: a check-out
// there touches that stay without sharing a moment with it, and never falls
// before a check-in of the same second.
std::optional<QDateTime> earliestQueuedCheckInAfter(SqlConnection& c, const QString& userId, const QDateTime& after) {
    std::optional<QDateTime> earliest;
    auto records = TableOps<AttendanceRecordsTable>{c};
    for (const auto& entry : TableOps<OutboxTable>{c}.select(OutboxTable::feature.equals(attendance_outbox::feature) &&
                                                             OutboxTable::operation.equals(attendance_outbox::checkIn))) {
        const auto payload = outbox_payload::decode(entry.payload);
        if (!payload) continue;
        std::optional<QString> clientId;
        std::optional<QDateTime> at;
        try {
            clientId = attendance_outbox::checkInRecord(*payload);
            at = attendance_outbox::checkInMoment(*payload);
        } catch (const MalformedOutboxEntry&) {
            continue;  // never sent either; the engine parks it
        }
        if (!clientId || !at) continue;
        const QDateTime moment = *at;
        if (moment <= after || (earliest && moment >= *earliest)) continue;
        const auto mine = records.select(AttendanceRecordsTable::id.equals(*clientId) &&
                                         AttendanceRecordsTable::userId.equals(userId));
        if (!mine.isEmpty()) earliest = moment;
    }
    return earliest;
}

// Tells the sync engine of the check-out entry a stay taken over was stored
// with. (A stay already closed here answers the same: one pass more.)
QCoro::Task<AttendanceLocalDatasource::OpenStay> noteCheckOutWritten(AppDatabase& db,
                                                                    QCoro::Task<AttendanceLocalDatasource::OpenStay> storing) {
    const auto here = co_await storing;
    if (here == AttendanceLocalDatasource::OpenStay::closedHere) db.noteOutboxWrite(OutboxWrite::sendNow);
    co_return here;
}

}  // namespace

AttendanceLocalDatasource::AttendanceLocalDatasource(AppDatabase& database, std::shared_ptr<const Clock> clock)
    : _db(database), _clock(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

QCoro::Task<AttendanceRecordsTableData> AttendanceLocalDatasource::insertCheckIn(AttendanceRecordsTableCompanion row) {
    return _db.transaction([row = std::move(row)](SqlConnection& c) { return insertAndRead(c, row); });
}

QCoro::Task<AttendanceLocalDatasource::OpenStay> AttendanceLocalDatasource::insertIfUnknown(
    AttendanceRecordsTableCompanion row) {
    const QDateTime now = _clock->now();
    return noteCheckOutWritten(_db, _db.transaction([taken = std::move(row), now](SqlConnection& c) {
        AttendanceRecordsTableCompanion row = taken;
        auto records = TableOps<AttendanceRecordsTable>{c};
        Predicate known = AttendanceRecordsTable::id.equals(row.id.get());
        if (row.remoteId.present() && row.remoteId.get()) {
            known.sql = "(" + known.sql + ") OR \"remote_id\" = ?";
            known.args.emplace_back(*row.remoteId.get());
        }
        const auto here = records.select(known);
        if (!here.isEmpty()) return here.first().checkOutAt ? OpenStay::closedHere : OpenStay::openHere;
        // The worker checked in here after it began, seeing no stay open
        // (its answer was lost to a crash, or it was made on another
        // device), and that check-in has not reached the service yet. The
        // stay ends where the worker's own begins: left open, it would hold
        // that check-in back until someone checked it out, and the check-out
        // would make it cover the same hours, which the service refuses for
        // good.
        const std::optional<QDateTime> endsAt = earliestQueuedCheckInAfter(c, row.userId.get(), row.checkInAt.get());
        if (!endsAt) {
            records.insert(row);
            return OpenStay::stored;
        }
        row.checkOutAt = std::optional<QDateTime>(*endsAt);
        row.isSynced = false;
        records.insert(row);
        TableOps<OutboxTable>{c}.insert(
            outboxEntry(attendance_outbox::checkOut, attendance_outbox::checkOutPayload(row.id.get(), *endsAt), now));
        return OpenStay::closedHere;
    }));
}

QCoro::Task<AttendanceRecordsTableData> AttendanceLocalDatasource::checkInTransaction(AttendanceRecordsTableCompanion row,
                                                                                     Json payload, OutboxWrite kind) {
    OutboxTableCompanion entry = outboxEntry(attendance_outbox::checkIn, payload, _clock->now());
    return notifyingOutboxWrite(_db,
                                _db.transaction([row = std::move(row), entry = std::move(entry)](SqlConnection& c) {
                                    auto stored = insertAndRead(c, row);
                                    TableOps<OutboxTable>{c}.insert(entry);
                                    return stored;
                                }),
                                kind);
}

QCoro::Task<> AttendanceLocalDatasource::addToOutbox(QString operation, Json payload) {
    OutboxTableCompanion entry = outboxEntry(operation, payload, _clock->now());
    return notifyingOutboxWrite(
        _db, _db.transaction([entry = std::move(entry)](SqlConnection& c) { TableOps<OutboxTable>{c}.insert(entry); }));
}

QCoro::Task<AttendanceRecordsTableData> AttendanceLocalDatasource::updateCheckOut(QDateTime checkOutAt, QString recordId) {
    return _db.transaction([checkOutAt = std::move(checkOutAt), recordId = std::move(recordId)](SqlConnection& c) {
        return setCheckOut(c, checkOutAt, recordId);
    });
}

QCoro::Task<AttendanceRecordsTableData> AttendanceLocalDatasource::checkOutTransaction(QDateTime checkOutAt,
                                                                                      QString recordId) {
    OutboxTableCompanion entry =
        outboxEntry(attendance_outbox::checkOut, attendance_outbox::checkOutPayload(recordId, checkOutAt), _clock->now());
    return notifyingOutboxWrite(_db, _db.transaction([checkOutAt = std::move(checkOutAt), recordId = std::move(recordId),
                                                      entry = std::move(entry)](SqlConnection& c) {
        auto stored = setCheckOut(c, checkOutAt, recordId);
        TableOps<OutboxTable>{c}.insert(entry);
        return stored;
    }));
}

QCoro::Task<std::optional<AttendanceRecordsTableData>> AttendanceLocalDatasource::getActiveRecord(QString siteId,
                                                                                                 QString userId) {
    // One open stay per site and user is the rule; should a second one ever
    // exist, the latest is the one a check-out must close.
    return firstOf(_db.table<AttendanceRecordsTable>().select(AttendanceRecordsTable::siteId.equals(siteId) &&
                                                                  AttendanceRecordsTable::userId.equals(userId) &&
                                                                  AttendanceRecordsTable::checkOutAt.isNull(),
                                                              {AttendanceRecordsTable::checkInAt.desc()}, 1));
}

QCoro::Task<QList<AttendanceRecordsTableData>> AttendanceLocalDatasource::getHistory(QDateTime from, QDateTime to,
                                                                                    QString userId) {
    return _db.table<AttendanceRecordsTable>().select(AttendanceRecordsTable::userId.equals(userId) &&
                                                          AttendanceRecordsTable::checkInAt.atLeast(from) &&
                                                          AttendanceRecordsTable::checkInAt.atMost(to),
                                                      {AttendanceRecordsTable::checkInAt.desc()}, kHistoryLimit);
}

}  // namespace vxgo
