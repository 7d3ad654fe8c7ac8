#include "features/attendance/data/attendance_outbox.h"

#include "core/database/app_database.h"
#include "core/network/geo_json.h"
#include "core/network/json_read.h"
#include "features/attendance/data/attendance_local_datasource.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/attendance/data/service_open_stay.h"

#include <QHash>

#include <cstdlib>

namespace vxgo {

namespace attendance_outbox {

namespace {
constexpr const char* kClientId = "client_id";
constexpr const char* kCheckInAt = "check_in_at";
constexpr const char* kRecordId = "record_id";
constexpr const char* kCheckOutAt = "check_out_at";
}  // namespace

Json checkInPayload(const QString& clientId, const CheckInRequest& request, const QDateTime& at) {
    Json payload = Json::object();
    payload[kClientId] = clientId.toStdString();
    payload["site_id"] = request.siteId.toStdString();
    if (request.checkInPointId) payload["check_in_point_id"] = request.checkInPointId->toStdString();
    payload["method"] = request.method == CheckInMethod::qr ? "qr_code" : "gps";
    payload[kCheckInAt] = toUtcIsoText(at).toStdString();
    if (request.lat && request.lng) payload["location"] = GeoJson::position(*request.lat, *request.lng);
    if (request.qrToken) payload["qr_token"] = request.qrToken->toStdString();
    if (request.selfieBase64) payload["selfie_base64"] = request.selfieBase64->toStdString();
    if (request.livenessPassed) payload["liveness_passed"] = *request.livenessPassed;
    return payload;
}

Json checkOutPayload(const QString& recordId, const QDateTime& checkOutAt) {
    Json payload = Json::object();
    payload[kRecordId] = recordId.toStdString();
    // The local time as written, with its offset from UTC: a local time
    // alone names two instants in the repeated hour of a change back from
    // daylight saving, and another one once the device's zone changes.
    // Readers take both forms (a time without offset is local time).
    const int offset = checkOutAt.toLocalTime().offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    payload[kCheckOutAt] = (toLocalIsoText(checkOutAt) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                            QStringLiteral("%1:%2")
                                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                .arg(minutes % 60, 2, 10, QLatin1Char('0')))
                               .toStdString();
    return payload;
}

std::optional<QString> checkInRecord(const Json& payload) { return outbox_payload::optionalText(payload, kClientId); }

std::optional<QDateTime> checkInMoment(const Json& payload) {
    const auto text = outbox_payload::optionalText(payload, kCheckInAt);
    if (!text) return std::nullopt;
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid()) return std::nullopt;
    return at;
}

QString checkOutRecord(const Json& payload) { return outbox_payload::requiredText(payload, kRecordId); }

QDateTime checkOutMoment(const Json& payload) {
    const QString text = outbox_payload::requiredText(payload, kCheckOutAt);
    try {
        QDateTime at = parseIsoDateTime(text);
        if (at.isValid()) return at;
    } catch (const JsonTypeError&) {
    }
    throw MalformedOutboxEntry("\"check_out_at\" is not a date-time");
}

}  // namespace attendance_outbox

namespace {

using RowFact = AttendanceOutboxReplayer::RowFact;
using RowFacts = AttendanceOutboxReplayer::RowFacts;
using OpenStayThere = AttendanceOutboxReplayer::OpenStayThere;

// A text column of a raw row; empty for NULL or numbers written as text.
QString textOf(const SqlValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* number = std::get_if<qint64>(&value)) return QString::number(*number);
    return {};
}

Predicate idIn(const QStringList& ids, qsizetype from, qsizetype to) {
    Predicate in{"\"id\" IN (", {}};
    for (qsizetype i = from; i < to; ++i) {
        in.sql += i == from ? "?" : ", ?";
        in.args.emplace_back(ids[i]);
    }
    in.sql += ")";
    return in;
}

constexpr qsizetype kChunk = 500;  // well below SQLite's limit of bound values

// Rows a migration set aside (attendance_records_v<N>_kept) for the ids the
// current table does not hold. Their owner is read where the old table has
// the columns for it.
void readKeptRows(SqlConnection& c, const QStringList& missing, RowFacts& found) {
    const auto tables = c.query(
        "SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" LIKE "
        "'attendance\\_records\\_v%\\_kept' ESCAPE '\\' ORDER BY \"name\"");
    for (const auto& table : tables) {
        const std::string name = textOf(table.at(0)).toStdString();
        const QStringList columns = c.columnsOf(name);
        if (!columns.contains(QStringLiteral("id"))) continue;
        const bool owned = columns.contains(QStringLiteral("user_id")) && columns.contains(QStringLiteral("tenant_id"));
        const std::string select = owned ? "SELECT \"id\", \"user_id\", \"tenant_id\"" : "SELECT \"id\"";
        for (qsizetype from = 0; from < missing.size(); from += kChunk) {
            const Predicate in = idIn(missing, from, std::min(missing.size(), from + kChunk));
            for (const auto& row : c.query(select + " FROM \"" + name + "\" WHERE " + in.sql, in.args)) {
                const QString id = textOf(row.at(0));
                if (found.contains(id)) continue;
                RowFact fact;
                fact.kept = true;
                if (owned) fact.owner = OutboxOwner{textOf(row.at(1)), textOf(row.at(2))};
                found.insert(id, fact);
            }
        }
    }
}

RowFacts readRowFacts(SqlConnection& c, const QStringList& ids) {
    RowFacts found;
    auto records = TableOps<AttendanceRecordsTable>{c};
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        for (const auto& row : records.select(idIn(ids, from, std::min(ids.size(), from + kChunk)))) {
            RowFact fact;
            fact.remoteId = row.remoteId;
            fact.owner = OutboxOwner{row.userId, row.tenantId};
            found.insert(row.id, fact);
        }
    }
    QStringList missing;
    for (const auto& id : ids)
        if (!found.contains(id)) missing.append(id);
    if (!missing.isEmpty()) readKeptRows(c, missing, found);
    return found;
}

// (Worker jobs and the notes below are built in ordinary functions: see
// "Coroutines and GCC 12" in the README.)
QCoro::Task<RowFacts> lookUpRecords(AppDatabase& db, QStringList ids) {
    return db.transaction([ids = std::move(ids)](SqlConnection& c) { return readRowFacts(c, ids); });
}

// The local record an entry changes; nothing when its payload names none.
std::optional<QString> recordOf(const OutboxEntryView& entry) {
    try {
        if (entry.operation == attendance_outbox::checkIn) return attendance_outbox::checkInRecord(entry.payload);
        if (entry.operation == attendance_outbox::checkOut) return attendance_outbox::checkOutRecord(entry.payload);
    } catch (const MalformedOutboxEntry&) {
    }
    return std::nullopt;
}

// A failing or overloaded service, or one that timed the request out, has
// not judged the entry.
bool withoutVerdict(int status) { return status >= 500 || status == 408 || status == 429; }

// Marks the row synchronised, with the service's id for it when given.
Replayed markSynced(QString recordId, std::optional<QString> remoteId) {
    return Replayed{[recordId = std::move(recordId), remoteId = std::move(remoteId)](SqlConnection& c) {
        AttendanceRecordsTableCompanion change;
        if (remoteId) change.remoteId = std::optional<QString>(*remoteId);
        change.isSynced = true;
        TableOps<AttendanceRecordsTable>{c}.update(AttendanceRecordsTable::id.equals(recordId), change);
    }};
}

// The service refused the check-in `refusedId` because the worker has a stay
// open there. Reads which one: a stay this device has queued whose answer
// was lost (its own entry goes later in the pass, accepted again by its
// client id), one checked in online or on another device, or none any more.
// One this device has no row for is taken over, for the refused stay's
// worker, so that they see it and can check it out. Nothing when the
// records cannot be read or the refused stay's row is gone; a 401 or no
// answer at all passes through.
QCoro::Task<std::optional<OpenStayThere>> learnOpenStay(AppDatabase& db,
                                                        std::shared_ptr<AttendanceRemoteDatasource> remote,
                                                        QString refusedId) {
    try {
        auto refused = db.table<AttendanceRecordsTable>().getSingleOrNone(AttendanceRecordsTable::id.equals(refusedId));
        const auto owner = co_await refused;
        if (!owner) co_return std::nullopt;
        auto taking = takeOverServiceOpenStay(remote, std::make_shared<AttendanceLocalDatasource>(db),
                                              QDateTime::currentDateTimeUtc(), owner->tenantId, owner->userId);
        const auto open = co_await taking;
        co_return OpenStayThere{open ? std::optional<QString>(open->id) : std::nullopt};
    } catch (const AuthException&) {
        throw;  // the session is over: the pass ends, as on any 401
    } catch (const NetworkException&) {
        throw;  // no answer: no verdict on the entry either
    } catch (const AppException&) {
    } catch (const DatabaseException&) {
    } catch (const JsonTypeError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<ReplayOutcome> replayCheckIn(AppDatabase& db, std::shared_ptr<AttendanceRemoteDatasource> remote,
                                         Json payload, std::shared_ptr<RowFacts> facts,
                                         std::shared_ptr<std::optional<OpenStayThere>> openStay) {
    const auto clientId = attendance_outbox::checkInRecord(payload);
    if (!clientId) co_return Replayed{};  // nothing could ever name its row
    // The service holds another stay open: this one would only be refused
    // the same way. It waits, without a request, unless it is that stay.
    if (*openStay && (*openStay)->clientId != clientId) co_return NotYet{.retry = true};
    QString remoteId;
    std::exception_ptr refusal;
    try {
        auto sending = remote->checkIn(std::move(payload));
        remoteId = co_await sending;
    } catch (const AttendanceServiceException& e) {
        if (withoutVerdict(e.status())) throw ServiceUnavailableException(e.message());
        if (e.status() != 409) throw;
        refusal = std::current_exception();
    }
    if (refusal) {
        // Another stay is open on the service: one checked in online while
        // this entry was still queued (its check-out may be further down
        // this very queue), one whose answer a crash lost, or one from
        // another device. That is no verdict on this stay, which goes once
        // the other is closed; counting it would park worked hours after
        // three tries.
        auto learning = learnOpenStay(db, remote, *clientId);
        auto learned = co_await learning;
        // Unreadable, or naming this very stay: the refusal counts.
        if (!learned || learned->clientId == clientId) std::rethrow_exception(refusal);
        // Closed meanwhile: the others may go; this one is tried again soon.
        if (learned->clientId) *openStay = std::move(*learned);
        co_return NotYet{.retry = true};
    }
    if (auto it = facts->find(*clientId); it != facts->end() && !it->kept) it->remoteId = remoteId;
    co_return markSynced(*clientId, std::move(remoteId));
}

QCoro::Task<ReplayOutcome> replayCheckOut(std::shared_ptr<AttendanceRemoteDatasource> remote, Json payload,
                                          std::shared_ptr<RowFacts> facts,
                                          std::shared_ptr<std::optional<OpenStayThere>> openStay) {
    const QString recordId = attendance_outbox::checkOutRecord(payload);
    const auto it = facts->constFind(recordId);
    if (it == facts->constEnd()) co_return Replayed{};  // the record is gone
    // A migration set its row aside: the stay is still unsent, so the entry
    // is parked where support staff see it, never deleted.
    if (it->kept) throw MalformedOutboxEntry("its record was set aside by a database upgrade");
    if (!it->remoteId) co_return NotYet{};
    const QString remoteId = *it->remoteId;
    const QDateTime at = attendance_outbox::checkOutMoment(payload);
    try {
        auto sending = remote->checkOut(at, remoteId);
        co_await sending;
    } catch (const AttendanceServiceException& e) {
        if (withoutVerdict(e.status())) throw ServiceUnavailableException(e.message());
        throw;
    }
    openStay->reset();  // it may have closed the stay the check-ins waited for
    co_return markSynced(recordId, std::nullopt);
}

QCoro::Task<> prepare(AppDatabase& db, QList<OutboxEntryView> entries, std::shared_ptr<RowFacts> facts) {
    QStringList checkOutRecords;
    for (const auto& entry : entries)
        if (entry.operation == attendance_outbox::checkOut)
            if (auto record = recordOf(entry)) checkOutRecords.append(*record);
    facts->clear();
    if (checkOutRecords.isEmpty()) co_return;
    auto lookingUp = lookUpRecords(db, std::move(checkOutRecords));
    *facts = co_await lookingUp;
}

QCoro::Task<QHash<qint64, OutboxEntryInfo>> describeEntries(AppDatabase& db, QList<OutboxEntryView> entries) {
    QStringList ids;
    for (const auto& entry : entries)
        if (auto record = recordOf(entry)) ids.append(*record);
    QHash<qint64, OutboxEntryInfo> infos;
    if (ids.isEmpty()) co_return infos;
    ids.removeDuplicates();
    auto lookingUp = lookUpRecords(db, std::move(ids));
    const RowFacts facts = co_await lookingUp;
    for (const auto& entry : entries) {
        const auto record = recordOf(entry);
        if (!record) continue;
        const auto it = facts.constFind(*record);
        // A check-out of a row that is gone has nothing left to send (its
        // replay deletes it without a request): nobody's to park.
        if (it == facts.constEnd() && entry.operation == attendance_outbox::checkOut) continue;
        OutboxEntryInfo info;
        info.record = *record;
        if (it != facts.constEnd()) info.owner = it->owner;
        infos.insert(entry.id, info);
    }
    co_return infos;
}

}  // namespace

AttendanceOutboxReplayer::AttendanceOutboxReplayer(AppDatabase& database,
                                                   std::shared_ptr<AttendanceRemoteDatasource> remote)
    : _db(database), _remote(std::move(remote)) {}

QCoro::Task<> AttendanceOutboxReplayer::beginPass(QList<OutboxEntryView> entries) {
    _openStay->reset();
    return prepare(_db, std::move(entries), _facts);
}

QCoro::Task<QHash<qint64, OutboxEntryInfo>> AttendanceOutboxReplayer::describe(QList<OutboxEntryView> entries) {
    return describeEntries(_db, std::move(entries));
}

QCoro::Task<ReplayOutcome> AttendanceOutboxReplayer::replay(OutboxEntryView entry) {
    if (entry.operation == attendance_outbox::checkIn)
        return replayCheckIn(_db, _remote, std::move(entry.payload), _facts, _openStay);
    if (entry.operation == attendance_outbox::checkOut)
        return replayCheckOut(_remote, std::move(entry.payload), _facts, _openStay);
    return nothingToSend();
}

}  // namespace vxgo
