#pragma once

#include "core/sync/outbox_replayer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLoggingCategory>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace vxgo {

Q_DECLARE_LOGGING_CATEGORY(lcSync)

class AppDatabase;
class Connectivity;
struct OutboxTableData;

// Replays the outbox to the service: entries in the order they were
// written, each through the replayer of its feature (see outbox_replayer.h),
// which sends it through the same remote data source its repository uses.
// An entry that went through is deleted; one whose content the service
// refused (a 4xx other than 401, 408 and 429) counts an attempt and becomes
// "failed" at the third. No answer, a failing or overloaded service (5xx,
// 408, 429) count nothing and the back-off goes on. A 401 ends the pass at
// once: the session is over, and nothing more is sent without a token. An
// entry that must wait for an earlier change (a check-out whose check-in
// has no service id yet) is skipped for this pass without counting, and so
// are the later entries of the same record; the entries of other records
// still go. An entry whose payload cannot be read at all is kept as "failed"
// at once and the pass goes on. An entry of a feature no replayer serves
// stays as it is.
//
// Entries belong to the user and tenant of the row they change. With an
// owner in the options, a pass replays only that owner's entries; the others
// stay pending, untouched, for their owner's next session. An entry whose
// row names no user (set aside by a migration without one, or not on this
// device) is parked as "failed" and never sent: it would count for whoever
// is signed in.
//
// Once disposed, a pass starts no further request: what is on its way ends
// and is recorded, the rest waits for its owner's next session.
//
// One pass at a time: a trigger that arrives during a pass is dropped, and
// its caller resumes at once. After a pass that needs a retry, one back-off
// timer of 2, 4, 8 ... at most 60 seconds triggers again. Once started, a
// committed outbox write (AppDatabase::noteOutboxWrite) triggers a pass too,
// unless it was kept because its own request found no connection: the
// back-off timer then starts as after a pass that found none.
//
// What the service accepted is recorded (the feature's rows and the entry
// deletion, one transaction per group of entries) while the next request is already
// on its way. A stop before that is recorded only means the entry is sent
// again: a check-in carries the same "client_id", which the service answers
// with the stored record, and a repeated check-out of a closed record is
// answered unchanged.
//
// Lifetime: owned through std::shared_ptr (create()). A running pass keeps
// the engine alive, so it may be dropped or disposed mid-pass; the database
// must outlive every pass.
//
// The signed-in composition:
//   options.owner = OutboxOwner{userId, tenantId};
//   auto engine = SyncEngine::create(db, {attendanceReplayer, workOrderReplayer}, connectivity, options);
//   engine->start();
//   updateCubit->setFlush(engine->flushFunction());
//   ... launcher's "Sincronizar": engine->synchroniseFunction()
// and at sign-out: updateCubit->setFlush(std::nullopt); co_await engine->dispose();
class SyncEngine : public std::enable_shared_from_this<SyncEngine> {
    struct Private {};

public:
    static constexpr int kMaxAttempts = 3;

    struct Options {
        // How long one second of back-off lasts (tests shorten it).
        std::chrono::milliseconds secondLength{1000};
        // The signed-in user and tenant; none replays every entry.
        std::optional<OutboxOwner> owner;
    };

    using Replayers = QList<std::shared_ptr<OutboxReplayer>>;

    static std::shared_ptr<SyncEngine> create(AppDatabase& database, Replayers replayers,
                                              std::shared_ptr<Connectivity> connectivity, Options options);
    static std::shared_ptr<SyncEngine> create(AppDatabase& database, Replayers replayers,
                                              std::shared_ptr<Connectivity> connectivity) {
        return create(database, std::move(replayers), std::move(connectivity), Options{});
    }

    SyncEngine(Private, AppDatabase& database, Replayers replayers, std::shared_ptr<Connectivity> connectivity,
               Options options);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Listens to connectivity (once) and starts a pass.
    void start();
    // Runs one pass and completes when it ends (its error, if any, reaches
    // the caller); completes at once when a pass is already running or the
    // engine was disposed.
    QCoro::Task<> trigger();
    // Gives the owner's failed entries a fresh start, triggers a pass and
    // answers how many entries are left in the outbox, whatever their status
    // or owner.
    QCoro::Task<int> flush();
    // The user's "Sincronizar": gives the owner's failed entries a fresh
    // start, then triggers a pass (completing at once when one runs).
    QCoro::Task<> synchroniseNow();
    // Stops listening and cancels the retry timer; a running pass ends once
    // its request on the way has ended, and no pass starts afterwards.
    QCoro::Task<> dispose();

    // Gives these of the owner's failed entries a fresh start and triggers a
    // pass ("Reintentar" on one entry, or on the ones listed).
    QCoro::Task<> retry(QList<qint64> entryIds);

    // The entry whose request is on its way, if any.
    std::optional<qint64> entryInFlight() const { return _inFlight; }
    // Tells `onChange` when a pass starts or ends and when it takes up the
    // next entry (what the outbox holds may have changed), on the event loop.
    int watch(std::function<void()> onChange);
    void unwatch(int token);

    // `flush` and `trigger` as functions to lend out; each keeps the engine
    // alive while it is held.
    std::function<QCoro::Task<int>()> flushFunction();
    std::function<QCoro::Task<>()> triggerFunction();
    std::function<QCoro::Task<>()> synchroniseFunction();

    // The back-off for a pass whose highest attempt count was n:
    // 2^(n+1) seconds, between 2 and 60.
    static int retryDelaySeconds(int n);

    // Diagnostics and tests.
    bool isRunning() const { return _running; }
    bool isDisposed() const { return _disposed; }
    // Seconds of the retry timer while it runs.
    std::optional<int> scheduledRetrySeconds() const;
    // Passes begun so far.
    int passesStarted() const { return _passes; }

private:
    class Pass;

    static QCoro::Task<> _trigger(std::shared_ptr<SyncEngine> self);
    static QCoro::Task<> _triggerDetached(std::shared_ptr<SyncEngine> self);
    static QCoro::Task<int> _flush(std::shared_ptr<SyncEngine> self);
    static QCoro::Task<> _synchroniseNow(std::shared_ptr<SyncEngine> self);
    static QCoro::Task<> _retry(std::shared_ptr<SyncEngine> self, QList<qint64> entryIds);
    void _setInFlight(std::optional<qint64> entry);
    void _followRunningPass();
    void _notifyWatchers();
    QCoro::Task<> _reviveFailed();
    // What the replayers tell of the entries, by entry id.
    QCoro::Task<QHash<qint64, OutboxEntryInfo>> _describe(const QList<OutboxTableData>& entries,
                                                          const std::vector<std::optional<Json>>& payloads);
    bool _isMine(const OutboxEntryInfo& info) const;
    // Described, and its row names no user.
    bool _isNobodys(const OutboxEntryInfo* info) const;
    QCoro::Task<> _drain();
    void _scheduleRetry(int n);
    // A change was kept because the service could not be reached: the
    // retry timer, started as after a pass that found no answer, sends it.
    void _retrySoon();

    std::shared_ptr<OutboxReplayer> _replayerFor(const QString& feature) const;

    AppDatabase& _db;
    Replayers _replayers;
    std::shared_ptr<Connectivity> _connectivity;
    Options _options;
    std::unique_ptr<QObject> _subscription;  // connection context; none until started
    std::unique_ptr<QTimer> _retryTimer;     // none until needed
    int _outboxWatch = 0;                    // AppDatabase watch token; 0 when not watching
    int _retrySeconds = 0;
    bool _running = false;
    bool _disposed = false;
    int _unreachablePasses = 0;  // passes in a row that met no answer, for the back-off
    int _waitingPasses = 0;      // passes in a row with an entry waiting on the service
    int _passes = 0;
    std::optional<qint64> _inFlight;
    std::map<int, std::function<void()>> _watchers;
    int _nextWatcher = 0;
};

}  // namespace vxgo
