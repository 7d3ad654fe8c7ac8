#include "core/sync/sync_engine.h"

#include "core/database/app_database.h"
#include "core/error/app_exception.h"
#include "core/platform/connectivity.h"
#include "core/sync/outbox_replayer.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <variant>

namespace vxgo {

Q_LOGGING_CATEGORY(lcSync, "vxgo.sync", QtCriticalMsg)

namespace {

const QString kPending = QStringLiteral("pending");
const QString kFailed = QStringLiteral("failed");

std::optional<Json> decodePayload(const QString& text) {
    Json payload = Json::parse(text.toStdString(), nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) return std::nullopt;
    return payload;
}

// ---- what a pass records ---------------------------------------------------

// The outcome of one entry, written to the database after the fact.
struct Write {
    qint64 entryId = 0;
    bool remove = false;  // the entry is done: delete it
    qint64 attempts = 0;  // otherwise its new attempt count and status
    QString status;
    std::function<void(SqlConnection&)> record;  // the feature's note of it
};

void applyWrites(SqlConnection& c, const QList<Write>& writes) {
    auto outbox = TableOps<OutboxTable>{c};
    for (const auto& w : writes) {
        if (w.record) w.record(c);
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

// (A job built in an ordinary function: see "Coroutines and GCC 12" in the
// README.)
QCoro::Task<> commitWrites(AppDatabase& db, QList<Write> writes) {
    return db.transaction([writes = std::move(writes)](SqlConnection& c) { applyWrites(c, writes); });
}

QCoro::Task<QList<OutboxTableData>> readPending(AppDatabase& db) {
    return db.outboxTable.select(OutboxTable::status.equals(kPending) &&
                                     OutboxTable::attempts.lessThan(SyncEngine::kMaxAttempts),
                                 {OutboxTable::id.asc()});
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

}  // namespace

// ---- the engine --------------------------------------------------------------

std::shared_ptr<SyncEngine> SyncEngine::create(AppDatabase& database, Replayers replayers,
                                               std::shared_ptr<Connectivity> connectivity, Options options) {
    return std::make_shared<SyncEngine>(Private{}, database, std::move(replayers), std::move(connectivity), options);
}

SyncEngine::SyncEngine(Private, AppDatabase& database, Replayers replayers, std::shared_ptr<Connectivity> connectivity,
                       Options options)
    : _db(database), _replayers(std::move(replayers)), _connectivity(std::move(connectivity)), _options(options) {}

std::shared_ptr<OutboxReplayer> SyncEngine::_replayerFor(const QString& feature) const {
    for (const auto& replayer : _replayers)
        if (replayer->feature() == feature) return replayer;
    return nullptr;
}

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

    // Payloads are read up front, so that each feature can prepare for its
    // entries in one go.
    std::vector<std::optional<Json>> payloads;
    payloads.reserve(entries.size());
    QHash<QString, QList<OutboxEntryView>> byFeature;
    for (const auto& entry : entries) {
        payloads.push_back(decodePayload(entry.payload));
        if (payloads.back()) byFeature[entry.feature].append({entry.id, entry.operation, *payloads.back()});
    }
    for (auto it = byFeature.begin(); it != byFeature.end(); ++it) {
        if (auto replayer = _replayerFor(it.key())) {
            auto preparing = replayer->beginPass(std::move(it.value()));
            co_await preparing;
        }
    }

    WriteQueue writes(_db);
    bool retryNeeded = false;
    bool unreachable = false;
    int highest = 0;
    std::exception_ptr error;
    try {
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            const OutboxTableData& entry = entries[qsizetype(i)];
            const auto replayer = _replayerFor(entry.feature);
            if (!replayer) {
                // Nobody here can send it; it waits, untouched, for a build
                // that can.
                qCWarning(lcSync) << "outbox entry" << entry.id << "of unknown feature" << entry.feature;
                continue;
            }
            std::optional<ReplayOutcome> outcome;
            Write write{entry.id};
            try {
                if (!payloads[i]) throw MalformedOutboxEntry("the payload is not a JSON object");
                auto replaying = replayer->replay({entry.id, entry.operation, std::move(*payloads[i])});
                outcome = co_await replaying;
            } catch (const MalformedOutboxEntry& e) {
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
            if (outcome) {
                if (std::holds_alternative<NotYet>(*outcome)) {
                    retryNeeded = true;
                    break;  // this entry and every later one stay as they are
                }
                write.remove = true;
                write.record = std::move(std::get<Replayed>(*outcome).record);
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
