#pragma once

#include "core/error/app_exception.h"
#include "core/network/http_types.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace vxgo {

class SqlConnection;
struct OutboxTableCompanion;

// One queued change as a replayer sees it: its kind and its payload, read as
// a JSON object.
struct OutboxEntryView {
    qint64 id = 0;
    QString operation;
    Json payload;
};

// The entry went through (or there was nothing left to send). `record`, when
// set, notes it on the feature's own rows: it runs on the database worker, in
// the transaction that deletes the entry, so the two never disagree.
struct Replayed {
    std::function<void(SqlConnection&)> record;
};

// The entry cannot go yet (it waits for an earlier change of the service's,
// such as a check-out whose check-in has no service id): it keeps its state
// and counts no attempt. The pass goes on with the entries of other records;
// later entries of the same record wait with it.
struct NotYet {
    // What it waits for is on the service and may change with nothing done
    // here (a stay still open there, closed by a later entry of this pass or
    // by another device): the engine tries again, backing off. Otherwise a
    // later write on this device brings the next pass.
    bool retry = false;
};

using ReplayOutcome = std::variant<Replayed, NotYet>;

// A payload that cannot be the operation it claims: a member missing or of
// the wrong type. Sending it again would fail the same way every time.
class MalformedOutboxEntry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service answered without judging the entry: it is failing (5xx),
// overloaded (429) or timed the request out (408). Like no answer at all,
// this counts no attempt and the back-off goes on.
class ServiceUnavailableException : public AppException {
public:
    explicit ServiceUnavailableException(QString message) : AppException(std::move(message)) {}
};

// Whose change an entry is: the user and tenant of the row it changes.
struct OutboxOwner {
    QString userId;
    QString tenantId;
    bool operator==(const OutboxOwner&) const = default;
};

// What the engine needs to know of an entry besides its payload.
struct OutboxEntryInfo {
    // None when the row it changes is not on this device.
    std::optional<OutboxOwner> owner;
    // The row it changes, as the feature names it: entries of one record go
    // out in the order they were written, so while one of them waits (or
    // was refused) the later ones wait too. Empty: no such bond.
    QString record;
};

// How one feature sends its queued changes to the service. The feature that
// writes the entries implements it, next to its local store, so that the
// names of its operations and the shape of their payloads live in one place;
// the sync engine keeps the order, the attempts, the back-off and the passes.
//
// A refusal is an exception: an AppException when the service refused the
// entry (NetworkException when nothing answered at all,
// ServiceUnavailableException when it answered without a verdict,
// AuthException when the session is no longer accepted), MalformedOutboxEntry
// when the payload cannot be read. An operation the feature does not know is
// Replayed with nothing to record: nobody could ever send it.
class OutboxReplayer {
public:
    virtual ~OutboxReplayer() = default;

    // The "feature" column of the entries it serves.
    virtual QString feature() const = 0;

    // Called at the start of every pass with the feature's pending entries in
    // order (payloads that are not JSON objects left out), before any of them
    // is replayed: a chance to read what the pass will need in one go.
    virtual QCoro::Task<> beginPass(QList<OutboxEntryView> entries);

    // The owner and record of each entry it can tell (by entry id); the
    // others are left out. Called before beginPass, also with entries that
    // are not pending. The default knows nothing.
    virtual QCoro::Task<QHash<qint64, OutboxEntryInfo>> describe(QList<OutboxEntryView> entries);

    virtual QCoro::Task<ReplayOutcome> replay(OutboxEntryView entry) = 0;
};

// The outcome of an operation nobody sends: done, nothing to record.
QCoro::Task<ReplayOutcome> nothingToSend();

// Payload readers shared by the engine and the replayers.
namespace outbox_payload {
// A new entry of `feature` with its payload as stored text (text that is not
// valid UTF-8 is replaced, never refused: the change is kept either way).
OutboxTableCompanion entry(const QString& feature, const QString& operation, const Json& payload,
                           const QDateTime& createdAt);
// The stored payload text as the JSON object it must be; nothing for any
// other text. Never throws.
std::optional<Json> decode(const QString& text);

// The members of a decoded payload; each throws MalformedOutboxEntry.
// A text member; nothing when absent or null.
std::optional<QString> optionalText(const Json& payload, const char* key);
QString requiredText(const Json& payload, const char* key);
}  // namespace outbox_payload

}  // namespace vxgo
