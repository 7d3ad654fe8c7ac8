#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vxgo {

class AppDatabase;
class SyncEngine;

// One of the worker's check-ins or check-outs that the service has not
// received: its outbox entry and the record it belongs to.
struct UnsentAttendanceEntry {
    enum class State {
        waiting,  // queued; the next pass sends it
        sending,  // its request is on its way
        refused,  // the service refused it; it goes again only when asked
    };

    qint64 entryId = 0;
    bool checkOut = false;  // else a check-in
    QString recordId;
    QString siteId;
    QDateTime checkInAt;
    std::optional<QDateTime> checkOutAt;
    State state = State::waiting;
    qint64 attempts = 0;                  // refusals so far
    std::optional<QString> reason;        // the service's words for the last refusal
    std::optional<QDateTime> lastTriedAt;

    bool operator==(const UnsentAttendanceEntry&) const = default;
};

// What of one worker's attendance has not reached the service, and what
// they can do about it: send again, or (for a refused entry, once they have
// read why) dismiss it. Dismissing keeps the record on the device, marked
// with the reason, and takes only its outbox entries away, so the hours can
// still be settled with a supervisor.
class UnsentAttendance : public std::enable_shared_from_this<UnsentAttendance> {
public:
    // The database must outlive it; `engine` is the session's. Owned by a
    // std::shared_ptr (a dismissal tells the watchers only if it still lives).
    UnsentAttendance(AppDatabase& database, std::shared_ptr<SyncEngine> engine, QString userId, QString tenantId);
    ~UnsentAttendance();
    UnsentAttendance(const UnsentAttendance&) = delete;
    UnsentAttendance& operator=(const UnsentAttendance&) = delete;

    // Oldest first, as they go out.
    QCoro::Task<QList<UnsentAttendanceEntry>> entries();
    // Sends these again (their refusals forgotten).
    QCoro::Task<> retry(QList<qint64> entryIds);
    // Takes a refused entry out of the outbox, with the later entries of its
    // record (a check-out cannot go without its check-in); the record stays,
    // marked with the reason. Nothing happens to an entry that is not
    // refused (sent again meanwhile).
    QCoro::Task<> dismiss(qint64 entryId);

    // Tells `onChange` when what entries() answers may have changed.
    int watch(std::function<void()> onChange);
    void unwatch(int token);
    // Tells the watchers.
    void changed();

private:
    AppDatabase& _db;
    std::shared_ptr<SyncEngine> _engine;
    QString _userId;
    QString _tenantId;
    int _engineWatch = 0;
    std::map<int, std::function<void()>> _watchers;
    int _nextWatcher = 0;
};

}  // namespace vxgo
