#include "core/sync/sync_engine.h"

#include "core/database/app_database.h"
#include "core/error/app_exception.h"
#include "core/platform/connectivity.h"
#include "core/sync/outbox_replayer.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <variant>

namespace vxgo {

Q_LOGGING_CATEGORY(lcSync, "vxgo.sync", QtCriticalMsg)

namespace {

const QString kPending = QStringLiteral("pending");
const QString kFailed = QStringLiteral("failed");

using outbox_payload::decode;

// ---- what a pass records ---------------------------------------------------

// The outcome of one entry, written to the database after the fact.
struct Write {
    qint64 entryId = 0;
    bool remove = false;  // the entry is done: delete it
    qint64 attempts = 0;  // otherwise its new attempt count and status
    QString status;
    std::function<void(SqlConnection&)> record;  // the feature's note of it
    std::optional<QDateTime> triedAt;  // when a request for it went out
    std::optional<QString> reason;     // why it was refused or set aside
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
            if (w.triedAt) change.lastAttemptAt = std::optional<QDateTime>(*w.triedAt);
            if (w.reason) change.lastError = std::optional<QString>(*w.reason);
            outbox.update(OutboxTable::id.equals(w.entryId), change);
        }
    }
}

// What the failure of one attempt says about its entry.
struct Failed {
    enum Kind {
        // The payload cannot be the operation it claims: sending it again
        // would fail the same way every time.
        unreadable,
        // The token is no longer accepted and the session ends with it:
        // nothing more goes out without one, and no entry is blamed for it.
        sessionOver,
        // No answer, or one without a verdict on the entry (5xx, 408, 429):
        // no fault of the entry, which keeps its attempts and stays pending
        // however long the service is out of reach (counting it would set
        // queued check-ins aside for good after a few seconds offline).
        // Retries still back off.
        noVerdict,
        // The service refused the entry's content: an attempt counts.
        refused,
    } kind;
    QString reason;
};

// Anything else is no verdict on an entry: it is rethrown and ends the pass.
Failed classifyFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MalformedOutboxEntry& e) {
        return {Failed::unreadable, QString::fromUtf8(e.what())};
    } catch (const AuthException& e) {
        return {Failed::sessionOver, e.message()};
    } catch (const NetworkException& e) {
        return {Failed::noVerdict, e.message()};
    } catch (const ServiceUnavailableException& e) {
        return {Failed::noVerdict, e.message()};
    } catch (const AppException& e) {
        return {Failed::refused, e.message()};
    }
}

// What the user reads for an entry that can never go as it is.
const QString kUnreadable = QStringLiteral("El registro guardado está dañado y no se puede enviar.");
const QString kNobodys = QStringLiteral("El registro no indica a qué usuario pertenece; no se envía.");

// (A job built in an ordinary function: see "Coroutines and GCC 12" in the
// README.)
QCoro::Task<> commitWrites(AppDatabase& db, QList<Write> writes) {
    return db.transaction([writes = std::move(writes)](SqlConnection& c) { applyWrites(c, writes); });
}

// Every entry: the ones a pass may send, and the ones set aside, which hold
// back the later entries of their record.
QCoro::Task<QList<OutboxTableData>> readAll(AppDatabase& db) {
    return db.outboxTable.select({}, {OutboxTable::id.asc()});
}

bool sendable(const OutboxTableData& entry) {
    return entry.status == kPending && entry.attempts < SyncEngine::kMaxAttempts;
}

QCoro::Task<QList<OutboxTableData>> readFailed(AppDatabase& db) {
    return db.outboxTable.select(OutboxTable::status.equals(kFailed), {OutboxTable::id.asc()});
}

QCoro::Task<QList<OutboxTableData>> readEntries(AppDatabase& db, QList<qint64> ids) {
    Predicate in{"\"id\" IN (", {}};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        in.sql += i ? ", ?" : "?";
        in.args.emplace_back(ids[i]);
    }
    in.sql += ")";
    return db.outboxTable.select(in && OutboxTable::status.equals(kFailed), {OutboxTable::id.asc()});
}

void reviveEntries(SqlConnection& c, const QList<qint64>& ids) {
    auto outbox = TableOps<OutboxTable>{c};
    OutboxTableCompanion change;
    change.status = kPending;
    change.attempts = 0;
    for (const qint64 id : ids) outbox.update(OutboxTable::id.equals(id) && OutboxTable::status.equals(kFailed), change);
}

QCoro::Task<> revive(AppDatabase& db, QList<qint64> ids) {
    return db.transaction([ids = std::move(ids)](SqlConnection& c) { reviveEntries(c, ids); });
}

QString recordKey(const QString& feature, const OutboxEntryInfo* info) {
    if (!info || info->record.isEmpty()) return {};
    return feature + QChar(0x1f) + info->record;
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

SyncEngine::~SyncEngine() {
    if (_outboxWatch) _db.unwatchOutboxWrites(_outboxWatch);
}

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
    if (!_outboxWatch) {
        // A change written while online goes out now rather than at the next
        // occasion; during a pass the trigger is dropped like any other. One
        // kept because its own request found no connection waits for the
        // back-off (as after a pass that found none) or for connectivity.
        _outboxWatch = _db.watchOutboxWrites([weak = weak_from_this()](OutboxWrite kind) {
            auto self = weak.lock();
            if (!self) return;
            if (kind == OutboxWrite::afterNoConnection)
                self->_retrySoon();
            else
                _triggerDetached(std::move(self));
        });
    }
    _triggerDetached(shared_from_this());
}

QCoro::Task<> SyncEngine::synchroniseNow() { return _synchroniseNow(shared_from_this()); }

QCoro::Task<> SyncEngine::trigger() { return _trigger(shared_from_this()); }

QCoro::Task<int> SyncEngine::flush() { return _flush(shared_from_this()); }

QCoro::Task<> SyncEngine::dispose() {
    _disposed = true;
    _subscription.reset();  // disconnects
    if (_outboxWatch) _db.unwatchOutboxWrites(std::exchange(_outboxWatch, 0));
    if (_retryTimer) _retryTimer->stop();
    co_return;
}

std::function<QCoro::Task<int>()> SyncEngine::flushFunction() {
    return [self = shared_from_this()] { return self->flush(); };
}

std::function<QCoro::Task<>()> SyncEngine::triggerFunction() {
    return [self = shared_from_this()] { return self->trigger(); };
}

std::function<QCoro::Task<>()> SyncEngine::synchroniseFunction() {
    return [self = shared_from_this()] { return self->synchroniseNow(); };
}

// The running pass holds `self`, so the engine outlives it whoever lets go.
QCoro::Task<> SyncEngine::_trigger(std::shared_ptr<SyncEngine> self) {
    if (self->_running || self->_disposed) co_return;  // dropped, not queued
    self->_running = true;
    ++self->_passes;
    self->_notifyWatchers();
    std::exception_ptr error;
    try {
        auto draining = self->_drain();
        co_await draining;
    } catch (...) {
        error = std::current_exception();
    }
    self->_running = false;
    self->_notifyWatchers();
    if (error) std::rethrow_exception(error);
}

int SyncEngine::watch(std::function<void()> onChange) {
    const int token = ++_nextWatcher;
    _watchers.emplace(token, std::move(onChange));
    return token;
}

void SyncEngine::unwatch(int token) { _watchers.erase(token); }

void SyncEngine::_notifyWatchers() {
    // A copy: a watcher may come or go while they are told.
    const auto watchers = _watchers;
    for (const auto& [token, onChange] : watchers) onChange();
}

void SyncEngine::_setInFlight(std::optional<qint64> entry) {
    if (_inFlight == entry) return;
    _inFlight = entry;
    _notifyWatchers();
}

QCoro::Task<> SyncEngine::retry(QList<qint64> entryIds) { return _retry(shared_from_this(), std::move(entryIds)); }

// Only the owner's: another user's entries and those of nobody stay as they are.
QCoro::Task<> SyncEngine::_retry(std::shared_ptr<SyncEngine> self, QList<qint64> entryIds) {
    if (self->_disposed || entryIds.isEmpty()) co_return;
    auto reading = readEntries(self->_db, std::move(entryIds));
    const QList<OutboxTableData> failed = co_await reading;
    QList<qint64> mine;
    if (!failed.isEmpty()) {
        std::vector<std::optional<Json>> payloads;
        for (const auto& entry : failed) payloads.push_back(decode(entry.payload));
        auto describing = self->_describe(failed, payloads);
        const auto infos = co_await describing;
        for (const auto& entry : failed) {
            const auto info = infos.constFind(entry.id);
            if (info == infos.constEnd() || self->_isMine(*info)) mine.append(entry.id);
        }
    }
    if (!mine.isEmpty()) {
        auto reviving = revive(self->_db, std::move(mine));
        co_await reviving;
    }
    self->_followRunningPass();
    auto passing = _trigger(std::move(self));
    co_await passing;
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
    auto resetting = self->_reviveFailed();
    co_await resetting;
    auto passing = _trigger(self);
    co_await passing;
    auto counting = self->_db.outboxTable.count();
    co_return int(co_await counting);
}

QCoro::Task<> SyncEngine::_synchroniseNow(std::shared_ptr<SyncEngine> self) {
    if (self->_disposed) co_return;
    auto reviving = self->_reviveFailed();
    co_await reviving;
    self->_followRunningPass();
    auto passing = _trigger(std::move(self));
    co_await passing;
}

// A pass that is running read its entries before they were revived and
// would leave them for the next occasion: the retry timer, at its
// shortest, brings one.
void SyncEngine::_followRunningPass() {
    if (!_running || (_retryTimer && _retryTimer->isActive())) return;
    _scheduleRetry(0);
}

bool SyncEngine::_isMine(const OutboxEntryInfo& info) const {
    return !_options.owner || (info.owner && *info.owner == *_options.owner);
}

bool SyncEngine::_isNobodys(const OutboxEntryInfo* info) const {
    return _options.owner && info && !info->owner;
}

// `this` is kept alive by the caller's `self` across every await below.
QCoro::Task<QHash<qint64, OutboxEntryInfo>> SyncEngine::_describe(const QList<OutboxTableData>& entries,
                                                                  const std::vector<std::optional<Json>>& payloads) {
    QHash<QString, QList<OutboxEntryView>> byFeature;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (payloads[std::size_t(i)])
            byFeature[entries[i].feature].append({entries[i].id, entries[i].operation, *payloads[std::size_t(i)]});
    QHash<qint64, OutboxEntryInfo> infos;
    for (auto it = byFeature.begin(); it != byFeature.end(); ++it) {
        auto replayer = _replayerFor(it.key());
        if (!replayer) continue;
        auto describing = replayer->describe(std::move(it.value()));
        const auto described = co_await describing;
        for (auto d = described.begin(); d != described.end(); ++d) infos.insert(d.key(), d.value());
    }
    co_return infos;
}

// Only the owner's failed entries: another user's stay as they are for that
// user's next session, and those of nobody stay parked.
QCoro::Task<> SyncEngine::_reviveFailed() {
    auto reading = readFailed(_db);
    const QList<OutboxTableData> failed = co_await reading;
    if (failed.isEmpty()) co_return;
    std::vector<std::optional<Json>> payloads;
    for (const auto& entry : failed) payloads.push_back(decode(entry.payload));
    QHash<qint64, OutboxEntryInfo> infos;
    if (_options.owner) {
        auto describing = _describe(failed, payloads);
        infos = co_await describing;
    }
    QList<qint64> ids;
    for (const auto& entry : failed) {
        const auto info = infos.constFind(entry.id);
        if (info == infos.constEnd() || _isMine(*info)) ids.append(entry.id);
    }
    if (ids.isEmpty()) co_return;
    auto reviving = revive(_db, std::move(ids));
    co_await reviving;
}

// `this` is kept alive by _trigger's `self` across every await below.
QCoro::Task<> SyncEngine::_drain() {
    auto reading = readAll(_db);
    const QList<OutboxTableData> entries = co_await reading;
    if (std::none_of(entries.begin(), entries.end(), sendable)) co_return;

    std::vector<std::optional<Json>> payloads;
    payloads.reserve(entries.size());
    for (const auto& entry : entries) payloads.push_back(decode(entry.payload));
    auto describing = _describe(entries, payloads);
    const QHash<qint64, OutboxEntryInfo> infos = co_await describing;
    const auto infoOf = [&infos](qint64 id) -> const OutboxEntryInfo* {
        const auto it = infos.constFind(id);
        return it == infos.constEnd() ? nullptr : &*it;
    };
    const auto inThisPass = [&](const OutboxTableData& entry) {
        const OutboxEntryInfo* info = infoOf(entry.id);
        return sendable(entry) && (!info || _isMine(*info));
    };

    // Payloads are read up front, so that each feature can prepare for the
    // entries of this pass in one go.
    QHash<QString, QList<OutboxEntryView>> byFeature;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const OutboxTableData& entry = entries[qsizetype(i)];
        if (payloads[i] && inThisPass(entry)) byFeature[entry.feature].append({entry.id, entry.operation, *payloads[i]});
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
    bool waitingOnService = false;
    int highest = 0;
    // Records with an entry that did not go through (in this pass or set
    // aside before it): their later entries wait, so that none overtakes.
    QSet<QString> heldRecords;
    std::exception_ptr error;
    try {
        for (std::size_t i = 0; i < payloads.size(); ++i) {
            // Once the session is over, nothing more goes out: the request
            // in flight has ended and is recorded below, the rest wait for
            // their owner's next session.
            if (_disposed) break;
            const OutboxTableData& entry = entries[qsizetype(i)];
            const OutboxEntryInfo* info = infoOf(entry.id);
            const QString record = recordKey(entry.feature, info);
            if (!sendable(entry)) {
                if (!record.isEmpty()) heldRecords.insert(record);
                continue;
            }
            if (_isNobodys(info)) {
                // Its row names no user (a migration kept it aside without
                // one, or it is gone): sent now, it would count for whoever
                // is signed in. Parked where support staff see it.
                qCWarning(lcSync) << "outbox entry" << entry.id << entry.feature << entry.operation
                                  << "names no user; parked";
                if (!record.isEmpty()) heldRecords.insert(record);
                writes.add(Write{entry.id, false, kMaxAttempts, kFailed, {}, std::nullopt, kNobodys});
                auto pumping = writes.pump();
                co_await pumping;
                continue;
            }
            if (!inThisPass(entry)) continue;  // another user's: untouched
            const auto replayer = _replayerFor(entry.feature);
            if (!replayer) {
                // Nobody here can send it; it waits, untouched, for a build
                // that can.
                qCWarning(lcSync) << "outbox entry" << entry.id << "of unknown feature" << entry.feature;
                continue;
            }
            if (!record.isEmpty() && heldRecords.contains(record)) continue;  // no attempt: it never went out
            std::optional<ReplayOutcome> outcome;
            std::exception_ptr failure;
            Write write{entry.id};
            write.triedAt = QDateTime::currentDateTime();
            _setInFlight(entry.id);
            try {
                if (!payloads[i]) throw MalformedOutboxEntry("the payload is not a JSON object");
                auto replaying = replayer->replay({entry.id, entry.operation, std::move(*payloads[i])});
                outcome = co_await replaying;
            } catch (...) {
                failure = std::current_exception();
            }
            bool sessionOver = false;
            if (failure) {
                const Failed failed = classifyFailure(failure);  // rethrows what is no verdict of ours
                switch (failed.kind) {
                case Failed::unreadable:
                    // Set aside where support staff can see it, and go on: it
                    // must not hold back every entry written after it.
                    qCWarning(lcSync) << "outbox entry" << entry.id << entry.feature << entry.operation
                                      << "cannot be read:" << failed.reason;
                    write.status = kFailed;
                    write.attempts = kMaxAttempts;
                    write.reason = kUnreadable;
                    break;
                case Failed::sessionOver:
                    sessionOver = true;
                    break;
                case Failed::noVerdict:
                    write.attempts = entry.attempts;
                    write.status = entry.status;
                    unreachable = true;
                    retryNeeded = true;
                    break;
                case Failed::refused: {
                    const qint64 n = entry.attempts + 1;
                    write.attempts = n;
                    write.status = n < kMaxAttempts ? kPending : kFailed;
                    write.reason = failed.reason;
                    if (n < kMaxAttempts) {
                        retryNeeded = true;
                        highest = std::max(highest, int(n));
                    }
                    break;
                }
                }
            }
            _setInFlight(std::nullopt);
            if (sessionOver) break;  // this entry and every later one keep their state
            if (outcome && std::holds_alternative<NotYet>(*outcome)) {
                // Skipped for this pass, no attempt. What it waits for
                // schedules the retry when one can help, unless it waits on
                // the service.
                if (!record.isEmpty()) heldRecords.insert(record);
                waitingOnService = waitingOnService || std::get<NotYet>(*outcome).retry;
                continue;
            }
            if (outcome) {
                write.remove = true;
                write.record = std::move(std::get<Replayed>(*outcome).record);
            } else if (!record.isEmpty()) {
                heldRecords.insert(record);
            }
            writes.add(std::move(write));
            auto pumping = writes.pump();
            co_await pumping;
        }
    } catch (...) {
        // Any other error ends the pass; the entry it met keeps its state.
        error = std::current_exception();
    }
    _setInFlight(std::nullopt);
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
    // Backs off on its own count, so that a stay left open elsewhere for
    // days costs a pass a minute, not one every two seconds.
    _waitingPasses = waitingOnService ? _waitingPasses + 1 : 0;
    if (waitingOnService) {
        retryNeeded = true;
        highest = std::max(highest, _waitingPasses - 1);
    }
    if (retryNeeded) _scheduleRetry(highest);
}

void SyncEngine::_retrySoon() {
    if (_retryTimer && _retryTimer->isActive()) return;  // one is already on its way
    _unreachablePasses = std::max(_unreachablePasses, 1);
    _scheduleRetry(_unreachablePasses);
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
