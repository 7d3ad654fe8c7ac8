#include "core/sync/sync_engine.h"

#include "core/database/app_database.h"
#include "core/error/app_exception.h"
#include "core/network/http_types.h"
#include "core/network/json_read.h"
#include "core/platform/connectivity.h"
#include "features/attendance/data/attendance_remote_datasource.h"
#include "features/work_orders/data/work_order_remote_datasource.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace vxgo {

Q_LOGGING_CATEGORY(lcSync, "vxgo.sync", QtCriticalMsg)

namespace {

const QString kPending = QStringLiteral("pending");
const QString kFailed = QStringLiteral("failed");
const QString kWorkOrders = QStringLiteral("work_orders");
const QString kCheckIn = QStringLiteral("check_in");
const QString kCheckOut = QStringLiteral("check_out");

// An entry whose payload cannot be read as its kind requires: not JSON, not
// an object, or a member missing or of the wrong type. Sending it again
// would fail the same way every time.
class MalformedEntry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Json decodePayload(const QString& text) {
    Json payload = Json::parse(text.toStdString(), nullptr, false);
    if (payload.is_discarded()) throw MalformedEntry("the payload is not JSON");
    if (!payload.is_object()) throw MalformedEntry("the payload is not a JSON object");
    return payload;
}

// A text member; nothing when absent or null.
std::optional<QString> optionalText(const Json& payload, const char* key) {
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw MalformedEntry(std::string("\"") + key + "\" is not text");
    return QString::fromStdString(it->get<std::string>());
}

QString requiredText(const Json& payload, const char* key) {
    auto value = optionalText(payload, key);
    if (!value) throw MalformedEntry(std::string("\"") + key + "\" is missing");
    return std::move(*value);
}

// The check-out moment as the local store wrote it: local time, no zone.
QDateTime checkOutMoment(const Json& payload) {
    const QString text = requiredText(payload, "check_out_at");
    try {
        QDateTime at = parseIsoDateTime(text);
        if (at.isValid()) return at;
    } catch (const JsonTypeError&) {
    }
    throw MalformedEntry("\"check_out_at\" is not a date-time");
}

// ---- what a pass records ---------------------------------------------------

// The outcome of one entry, written to the database after the fact.
struct Write {
    qint64 entryId = 0;
    bool remove = false;  // the entry is done: delete it
    qint64 attempts = 0;  // otherwise its new attempt count and status
    QString status;
    std::optional<QString> recordId;  // attendance row to mark synchronised
    std::optional<QString> remoteId;  // ... with the service's id for it
};

void applyWrites(SqlConnection& c, const QList<Write>& writes) {
    auto outbox = TableOps<OutboxTable>{c};
    auto records = TableOps<AttendanceRecordsTable>{c};
    for (const auto& w : writes) {
        if (w.recordId) {
            AttendanceRecordsTableCompanion change;
            if (w.remoteId) change.remoteId = std::optional<QString>(*w.remoteId);
            change.isSynced = true;
            records.update(AttendanceRecordsTable::id.equals(*w.recordId), change);
        }
        if (w.remove) {
            outbox.remove(OutboxTable::id.equals(w.entryId));
        } else {
            OutboxTableCompanion change;
            change.status = w.status;
            change.attempts = w.attempts;
            outbox.update(OutboxTable::id.equals(w.entryId), change);
        }
    }
}

// Jobs are built in ordinary functions: GCC 12 mishandles lambda captures
// created inside coroutine bodies.
QCoro::Task<> commitWrites(AppDatabase& db, QList<Write> writes) {
    return db.transaction([writes = std::move(writes)](SqlConnection& c) { applyWrites(c, writes); });
}

QCoro::Task<QList<OutboxTableData>> readPending(AppDatabase& db) {
    return db.outboxTable.select(OutboxTable::status.equals(kPending) &&
                                     OutboxTable::attempts.lessThan(SyncEngine::kMaxAttempts),
                                 {OutboxTable::id.asc()});
}

// The service id (or none yet) of each of these attendance rows that exists.
using RemoteIds = QHash<QString, std::optional<QString>>;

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

QCoro::Task<RemoteIds> lookUpRecords(AppDatabase& db, QStringList ids) {
    return db.transaction([ids = std::move(ids)](SqlConnection& c) { return readRemoteIds(c, ids); });
}

QCoro::Task<qint64> resetFailed(AppDatabase& db) {
    OutboxTableCompanion change;
    change.status = kPending;
    change.attempts = 0;
    return db.outboxTable.update(OutboxTable::status.equals(kFailed), std::move(change));
}

// Records outcomes in groups: while one group commits on the database
// worker, the pass goes on sending and collects the next group. Every
// commit of a file-backed database waits for the disk, so one commit per
// entry would cost more than the request itself.
class WriteQueue {
public:
    explicit WriteQueue(AppDatabase& db) : _db(db) {}

    void add(Write write) { _buffered.append(std::move(write)); }

    // Surfaces the error of a commit that has ended and starts the next
    // group when no commit is running.
    QCoro::Task<> pump() {
        if (_inFlight && _inFlight->isReady()) {
            auto ended = std::move(*_inFlight);
            _inFlight.reset();
            co_await ended;
        }
        if (!_inFlight && !_buffered.isEmpty()) _inFlight.emplace(commitWrites(_db, std::exchange(_buffered, {})));
    }

    // Commits everything collected.
    QCoro::Task<> finish() {
        while (_inFlight || !_buffered.isEmpty()) {
            if (_inFlight) {
                auto running = std::move(*_inFlight);
                _inFlight.reset();
                co_await running;
            }
            if (!_buffered.isEmpty()) _inFlight.emplace(commitWrites(_db, std::exchange(_buffered, {})));
        }
    }

private:
    AppDatabase& _db;
    QList<Write> _buffered;
    std::optional<QCoro::Task<>> _inFlight;
};

// ---- the steps -------------------------------------------------------------

// Sent (or nothing to send): the entry is done; what to note on its record.
struct Done {
    std::optional<QString> recordId;
    std::optional<QString> remoteId;
};
// A check-out whose check-in has not reached the service yet.
struct SkipForNow {};
using Processed = std::variant<Done, SkipForNow>;

// `remoteIds` holds the attendance rows that the pass's check-outs name; a
// check-in accepted during the pass updates it, so its check-out follows in
// the same pass.
QCoro::Task<Processed> processCheckIn(std::shared_ptr<AttendanceRemoteDatasource> attendance, Json payload,
                                      RemoteIds& remoteIds) {
    const auto clientId = optionalText(payload, "client_id");
    if (!clientId) co_return Done{};
    auto sending = attendance->checkIn(std::move(payload));
    QString remoteId = co_await sending;
    if (auto it = remoteIds.find(*clientId); it != remoteIds.end()) *it = remoteId;
    co_return Done{clientId, std::move(remoteId)};
}

QCoro::Task<Processed> processCheckOut(std::shared_ptr<AttendanceRemoteDatasource> attendance, Json payload,
                                       const RemoteIds& remoteIds) {
    const QString recordId = requiredText(payload, "record_id");
    const auto it = remoteIds.constFind(recordId);
    if (it == remoteIds.constEnd()) co_return Done{};  // the record is gone
    if (!it->has_value()) co_return SkipForNow{};
    const QString remoteId = **it;
    const QDateTime at = checkOutMoment(payload);
    auto sending = attendance->checkOut(at, remoteId);
    co_await sending;
    co_return Done{recordId, std::nullopt};
}

QCoro::Task<Processed> processWorkOrder(std::shared_ptr<WorkOrderRemoteDatasource> workOrders, QString operation,
                                        Json payload) {
    std::optional<QCoro::Task<>> sending;
    if (operation == QLatin1String("start")) {
        sending.emplace(workOrders->startOrder(requiredText(payload, "id")));
    } else if (operation == QLatin1String("complete_item")) {
        QString itemId = requiredText(payload, "item_id");
        sending.emplace(workOrders->completeItem(std::move(itemId), optionalText(payload, "notes")));
    } else if (operation == QLatin1String("complete_order")) {
        sending.emplace(workOrders->completeOrder(requiredText(payload, "id")));
    } else if (operation == QLatin1String("report_blockage")) {
        QString id = requiredText(payload, "id");
        sending.emplace(workOrders->reportBlockage(std::move(id), requiredText(payload, "reason")));
    }
    if (sending) co_await *sending;  // the local work-order rows are not touched
    co_return Done{};
}

}  // namespace

// ---- the engine --------------------------------------------------------------

std::shared_ptr<SyncEngine> SyncEngine::create(AppDatabase& database,
                                               std::shared_ptr<AttendanceRemoteDatasource> attendance,
                                               std::shared_ptr<WorkOrderRemoteDatasource> workOrders,
                                               std::shared_ptr<Connectivity> connectivity, Options options) {
    return std::make_shared<SyncEngine>(Private{}, database, std::move(attendance), std::move(workOrders),
                                        std::move(connectivity), options);
}

SyncEngine::SyncEngine(Private, AppDatabase& database, std::shared_ptr<AttendanceRemoteDatasource> attendance,
                       std::shared_ptr<WorkOrderRemoteDatasource> workOrders,
                       std::shared_ptr<Connectivity> connectivity, Options options)
    : _db(database),
      _attendance(std::move(attendance)),
      _workOrders(std::move(workOrders)),
      _connectivity(std::move(connectivity)),
      _options(options) {}

SyncEngine::~SyncEngine() = default;

int SyncEngine::retryDelaySeconds(int n) {
    if (n + 1 >= 6) return 60;  // 2^6 is already past the cap
    return std::clamp(1 << std::max(n + 1, 0), 2, 60);
}

std::optional<int> SyncEngine::scheduledRetrySeconds() const {
    if (_retryTimer && _retryTimer->isActive()) return _retrySeconds;
    return std::nullopt;
}

void SyncEngine::start() {
    if (_disposed) return;
    if (!_subscription) {
        _subscription = std::make_unique<QObject>();
        QObject::connect(_connectivity.get(), &Connectivity::changed, _subscription.get(),
                         [weak = weak_from_this()](const QList<ConnectionKind>& kinds) {
                             if (!Connectivity::isConnected(kinds)) return;
                             if (auto self = weak.lock()) _triggerDetached(std::move(self));
                         });
    }
    _triggerDetached(shared_from_this());
}

QCoro::Task<> SyncEngine::trigger() { return _trigger(shared_from_this()); }

QCoro::Task<int> SyncEngine::flush() { return _flush(shared_from_this()); }

QCoro::Task<> SyncEngine::dispose() {
    _disposed = true;
    _subscription.reset();  // disconnects
    if (_retryTimer) _retryTimer->stop();
    co_return;
}

std::function<QCoro::Task<int>()> SyncEngine::flushFunction() {
    return [self = shared_from_this()] { return self->flush(); };
}

std::function<QCoro::Task<>()> SyncEngine::triggerFunction() {
    return [self = shared_from_this()] { return self->trigger(); };
}

// The running pass holds `self`, so the engine outlives it whoever lets go.
QCoro::Task<> SyncEngine::_trigger(std::shared_ptr<SyncEngine> self) {
    if (self->_running || self->_disposed) co_return;  // dropped, not queued
    self->_running = true;
    ++self->_passes;
    std::exception_ptr error;
    try {
        auto draining = self->_drain();
        co_await draining;
    } catch (...) {
        error = std::current_exception();
    }
    self->_running = false;
    if (error) std::rethrow_exception(error);
}

// For the callers that do not wait (start, connectivity, the retry timer).
QCoro::Task<> SyncEngine::_triggerDetached(std::shared_ptr<SyncEngine> self) {
    try {
        auto passing = _trigger(std::move(self));
        co_await passing;
    } catch (const std::exception& e) {
        qCWarning(lcSync) << "pass ended with an error:" << e.what();
    } catch (...) {
        qCWarning(lcSync) << "pass ended with an unknown error";
    }
}

QCoro::Task<int> SyncEngine::_flush(std::shared_ptr<SyncEngine> self) {
    auto resetting = resetFailed(self->_db);
    co_await resetting;
    auto passing = _trigger(self);
    co_await passing;
    auto counting = self->_db.outboxTable.count();
    co_return int(co_await counting);
}

// `this` is kept alive by _trigger's `self` across every await below.
QCoro::Task<> SyncEngine::_drain() {
    auto reading = readPending(_db);
    const QList<OutboxTableData> entries = co_await reading;
    if (entries.isEmpty()) co_return;

    // Payloads are read up front, so that the rows the check-outs need can
    // be fetched in one go.
    std::vector<std::optional<Json>> payloads;
    payloads.reserve(entries.size());
    QStringList checkOutRecords;
    for (const auto& entry : entries) {
        try {
            payloads.push_back(decodePayload(entry.payload));
        } catch (const MalformedEntry&) {
            payloads.push_back(std::nullopt);
            continue;
        }
        if (entry.feature == kWorkOrders || entry.operation != kCheckOut) continue;
        const auto it = payloads.back()->find("record_id");
        if (it != payloads.back()->end() && it->is_string())
            checkOutRecords.append(QString::fromStdString(it->get<std::string>()));
    }
    RemoteIds remoteIds;
    if (!checkOutRecords.isEmpty()) {
        auto lookingUp = lookUpRecords(_db, std::move(checkOutRecords));
        remoteIds = co_await lookingUp;
    }

    WriteQueue writes(_db);
    bool retryNeeded = false;
    bool unreachable = false;
    int highest = 0;
    std::exception_ptr error;
    try {
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            const OutboxTableData& entry = entries[qsizetype(i)];
            std::optional<Processed> processed;
            Write write{entry.id};
            try {
                if (!payloads[i]) throw MalformedEntry("the payload cannot be decoded");
                Json payload = std::move(*payloads[i]);
                std::optional<QCoro::Task<Processed>> step;
                if (entry.feature == kWorkOrders)
                    step.emplace(processWorkOrder(_workOrders, entry.operation, std::move(payload)));
                else if (entry.operation == kCheckIn)
                    step.emplace(processCheckIn(_attendance, std::move(payload), remoteIds));
                else if (entry.operation == kCheckOut)
                    step.emplace(processCheckOut(_attendance, std::move(payload), remoteIds));
                if (step)
                    processed = co_await *step;
                else
                    processed = Done{};  // a kind nobody sends: done as it is
            } catch (const MalformedEntry& e) {
                // Set aside where support staff can see it, and go on: it
                // must not hold back every entry written after it.
                qCWarning(lcSync) << "outbox entry" << entry.id << entry.feature << entry.operation
                                  << "cannot be read:" << e.what();
                write.status = kFailed;
                write.attempts = kMaxAttempts;
            } catch (const NetworkException&) {
                // No answer at all is no fault of the entry: it keeps its
                // attempts and stays pending however long the service is out
                // of reach (counting it would set queued check-ins aside for
                // good after a few seconds offline). Retries still back off.
                write.attempts = entry.attempts;
                write.status = entry.status;
                unreachable = true;
                retryNeeded = true;
            } catch (const AppException&) {
                const qint64 n = entry.attempts + 1;
                write.attempts = n;
                write.status = n < kMaxAttempts ? kPending : kFailed;
                if (n < kMaxAttempts) {
                    retryNeeded = true;
                    highest = std::max(highest, int(n));
                }
            }
            if (processed) {
                if (std::holds_alternative<SkipForNow>(*processed)) {
                    retryNeeded = true;
                    break;  // this entry and every later one stay as they are
                }
                const auto& done = std::get<Done>(*processed);
                write.remove = true;
                write.recordId = done.recordId;
                write.remoteId = done.remoteId;
            }
            writes.add(std::move(write));
            auto pumping = writes.pump();
            co_await pumping;
        }
    } catch (...) {
        // Any other error ends the pass; the entry it met keeps its state.
        error = std::current_exception();
    }
    // What went through is recorded also when the pass ends on an error.
    try {
        auto finishing = writes.finish();
        co_await finishing;
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
    _unreachablePasses = unreachable ? _unreachablePasses + 1 : 0;
    if (unreachable) highest = std::max(highest, _unreachablePasses);
    if (retryNeeded) _scheduleRetry(highest);
}

void SyncEngine::_scheduleRetry(int n) {
    if (_disposed) return;  // a pass that outlives its session schedules nothing
    if (!_retryTimer) {
        _retryTimer = std::make_unique<QTimer>();
        _retryTimer->setSingleShot(true);
        QObject::connect(_retryTimer.get(), &QTimer::timeout, _retryTimer.get(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) _triggerDetached(std::move(self));
        });
    }
    _retryTimer->stop();
    _retrySeconds = retryDelaySeconds(n);
    _retryTimer->start(_retrySeconds * _options.secondLength);
}

}  // namespace vxgo
