#pragma once

#include "core/sync/outbox_replayer.h"
#include "features/attendance/domain/check_in_request.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace vxgo {

class AppDatabase;
class AttendanceRemoteDatasource;

// The attendance entries of the outbox: their names, and their payloads,
// written and read back here and nowhere else. The repository and the local
// store write entries with the builders; the replayer below and the local
// store read them with the readers.
namespace attendance_outbox {
inline const QString feature = QStringLiteral("attendance");
inline const QString checkIn = QStringLiteral("check_in");
inline const QString checkOut = QStringLiteral("check_out");

// A check-in's payload: the check-in request body itself, sent unchanged
// when replayed, its "client_id" the local row's id. Member order is part of
// the contract.
Json checkInPayload(const QString& clientId, const CheckInRequest& request, const QDateTime& at);
// A check-out's payload: {"record_id", "check_out_at"}, the local time with
// its offset from UTC.
Json checkOutPayload(const QString& recordId, const QDateTime& checkOutAt);

// The readers throw MalformedOutboxEntry for a member of the wrong kind.
// The local row a check-in names; nothing when absent.
std::optional<QString> checkInRecord(const Json& payload);
// When that check-in was made, to the millisecond; nothing when absent or
// not a date-time.
std::optional<QDateTime> checkInMoment(const Json& payload);
// The local row a check-out names.
QString checkOutRecord(const Json& payload);
// When the worker checked out (a time without an offset is local time).
QDateTime checkOutMoment(const Json& payload);
}  // namespace attendance_outbox

// Sends queued check-ins and check-outs through the session's attendance
// remote data source. A check-in that goes through marks its row
// synchronised with the service's id; a check-out of a row whose check-in
// has no service id yet is NotYet; one of a row that is gone is done; one of
// a row a migration set aside (attendance_records_v<N>_kept) is parked as
// unreadable, never deleted. A check-in the service refuses because the
// worker has another stay open there is NotYet, retried with back-off: the
// replayer reads which stay that is (storing it when this device has no row
// for it), and until a check-out goes, the pass's other check-ins wait
// without a request, except that stay's own. An answer without a verdict
// (5xx, 408, 429) is a ServiceUnavailableException. An entry belongs to the user and tenant of
// the row it names.
class AttendanceOutboxReplayer : public OutboxReplayer {
public:
    // The database must outlive every pass.
    AttendanceOutboxReplayer(AppDatabase& database, std::shared_ptr<AttendanceRemoteDatasource> remote);

    QString feature() const override { return attendance_outbox::feature; }
    QCoro::Task<> beginPass(QList<OutboxEntryView> entries) override;
    QCoro::Task<QHash<qint64, OutboxEntryInfo>> describe(QList<OutboxEntryView> entries) override;
    QCoro::Task<ReplayOutcome> replay(OutboxEntryView entry) override;

    // What the pass knows of an attendance row an entry names.
    struct RowFact {
        std::optional<QString> remoteId;  // none while its check-in waits
        std::optional<OutboxOwner> owner;
        bool kept = false;  // set aside by a migration
    };
    using RowFacts = QHash<QString, RowFact>;
    // A stay the service said the worker has open.
    struct OpenStayThere {
        std::optional<QString> clientId;  // none when it was closed meanwhile
    };

private:
    AppDatabase& _db;
    std::shared_ptr<AttendanceRemoteDatasource> _remote;
    // Filled at the start of a pass for the rows its check-outs name; a
    // check-in accepted during the pass updates it, so that its check-out
    // follows in the same pass.
    std::shared_ptr<RowFacts> _facts = std::make_shared<RowFacts>();
    // Learned in a pass from a refused check-in; forgotten when a check-out
    // goes.
    std::shared_ptr<std::optional<OpenStayThere>> _openStay = std::make_shared<std::optional<OpenStayThere>>();
};

}  // namespace vxgo
