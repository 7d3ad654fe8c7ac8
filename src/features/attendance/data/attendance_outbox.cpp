#include "features/attendance/data/attendance_outbox.h"

#include "core/database/app_database.h"
#include "core/network/json_read.h"
#include "features/attendance/data/attendance_remote_datasource.h"

#include <QHash>

namespace vxgo {

namespace {

using outbox_payload::optionalText;
using outbox_payload::requiredText;
using RemoteIds = AttendanceOutboxReplayer::RemoteIds;

// The check-out moment as the local store wrote it: local time, no zone.
QDateTime checkOutMoment(const Json& payload) {
    const QString text = requiredText(payload, "check_out_at");
    try {
        QDateTime at = parseIsoDateTime(text);
        if (at.isValid()) return at;
    } catch (const JsonTypeError&) {
    }
    throw MalformedOutboxEntry("\"check_out_at\" is not a date-time");
}

RemoteIds readRemoteIds(SqlConnection& c, const QStringList& ids) {
    constexpr qsizetype kChunk = 500;  // well below SQLite's limit of bound values
    RemoteIds found;
    auto records = TableOps<AttendanceRecordsTable>{c};
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        Predicate in{"\"id\" IN (", {}};
        const qsizetype to = std::min(ids.size(), from + kChunk);
        for (qsizetype i = from; i < to; ++i) {
            in.sql += i == from ? "?" : ", ?";
            in.args.emplace_back(ids[i]);
        }
        in.sql += ")";
        for (const auto& row : records.select(in)) found.insert(row.id, row.remoteId);
    }
    return found;
}

// (Worker jobs and the notes below are built in ordinary functions: see
// "Coroutines and GCC 12" in the README.)
QCoro::Task<RemoteIds> lookUpRecords(AppDatabase& db, QStringList ids) {
    return db.transaction([ids = std::move(ids)](SqlConnection& c) { return readRemoteIds(c, ids); });
}

// Marks the row synchronised, with the service's id for it when given.
Replayed markSynced(QString recordId, std::optional<QString> remoteId) {
    return Replayed{[recordId = std::move(recordId), remoteId = std::move(remoteId)](SqlConnection& c) {
        AttendanceRecordsTableCompanion change;
        if (remoteId) change.remoteId = std::optional<QString>(*remoteId);
        change.isSynced = true;
        TableOps<AttendanceRecordsTable>{c}.update(AttendanceRecordsTable::id.equals(recordId), change);
    }};
}

QCoro::Task<ReplayOutcome> replayCheckIn(std::shared_ptr<AttendanceRemoteDatasource> remote, Json payload,
                                         std::shared_ptr<RemoteIds> remoteIds) {
    const auto clientId = optionalText(payload, "client_id");
    if (!clientId) co_return Replayed{};  // nothing could ever name its row
    auto sending = remote->checkIn(std::move(payload));
    QString remoteId = co_await sending;
    if (auto it = remoteIds->find(*clientId); it != remoteIds->end()) *it = remoteId;
    co_return markSynced(*clientId, std::move(remoteId));
}

QCoro::Task<ReplayOutcome> replayCheckOut(std::shared_ptr<AttendanceRemoteDatasource> remote, Json payload,
                                          std::shared_ptr<RemoteIds> remoteIds) {
    const QString recordId = requiredText(payload, "record_id");
    const auto it = remoteIds->constFind(recordId);
    if (it == remoteIds->constEnd()) co_return Replayed{};  // the record is gone
    if (!it->has_value()) co_return NotYet{};
    const QString remoteId = **it;
    const QDateTime at = checkOutMoment(payload);
    auto sending = remote->checkOut(at, remoteId);
    co_await sending;
    co_return markSynced(recordId, std::nullopt);
}

QCoro::Task<> prepare(AppDatabase& db, QList<OutboxEntryView> entries, std::shared_ptr<RemoteIds> remoteIds) {
    QStringList checkOutRecords;
    for (const auto& entry : entries) {
        if (entry.operation != attendance_outbox::checkOut) continue;
        const auto it = entry.payload.find("record_id");
        if (it != entry.payload.end() && it->is_string())
            checkOutRecords.append(QString::fromStdString(it->get<std::string>()));
    }
    remoteIds->clear();
    if (checkOutRecords.isEmpty()) co_return;
    auto lookingUp = lookUpRecords(db, std::move(checkOutRecords));
    *remoteIds = co_await lookingUp;
}

}  // namespace

AttendanceOutboxReplayer::AttendanceOutboxReplayer(AppDatabase& database,
                                                   std::shared_ptr<AttendanceRemoteDatasource> remote)
    : _db(database), _remote(std::move(remote)) {}

QCoro::Task<> AttendanceOutboxReplayer::beginPass(QList<OutboxEntryView> entries) {
    return prepare(_db, std::move(entries), _remoteIds);
}

QCoro::Task<ReplayOutcome> AttendanceOutboxReplayer::replay(OutboxEntryView entry) {
    if (entry.operation == attendance_outbox::checkIn)
        return replayCheckIn(_remote, std::move(entry.payload), _remoteIds);
    if (entry.operation == attendance_outbox::checkOut)
        return replayCheckOut(_remote, std::move(entry.payload), _remoteIds);
    return nothingToSend();
}

}  // namespace vxgo
