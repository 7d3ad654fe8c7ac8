#pragma once

#include "core/database/database_schema.h"
#include "core/database/outbox_table.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace vxgo {

class DocumentsDir;

// The file name of the local database inside the documents directory.
inline constexpr auto kDatabaseFileName = "vx_go.sqlite";

// Why an outbox entry was written, for the sync engine that watches.
enum class OutboxWrite {
    // A change to send as soon as a pass can.
    sendNow,
    // A change kept on the device because its own request found no
    // connection a moment ago: a pass now would only fail the same way (and
    // its message would bury the user's notice), so the engine's back-off
    // and connectivity bring the next one.
    afterNoConnection,
};

// How to reach the database file; opened lazily by the first statement.
struct DatabaseConnection {
    std::shared_ptr<DatabaseWorker> worker;
    // The tables the open creates and migrates.
    std::shared_ptr<const DatabaseSchema> schema;
};

// Creates the lazily opened connection: the documents directory is looked up
// and the file opened (created when missing) and migrated to `schema` on
// first use.
DatabaseConnection openConnection(std::shared_ptr<const DocumentsDir> documents, DatabaseSchema schema);
// The same for a known file path (tests, tools).
DatabaseConnection openConnectionAt(QString path, DatabaseSchema schema);

// The one object through which the application reaches the local database.
class AppDatabase {
public:
    // One version for the whole file: a change to any registered table's
    // columns raises it, and each table's upgrade step carries its rows.
    static constexpr int schemaVersion = 5;

    explicit AppDatabase(DatabaseConnection connection);
    ~AppDatabase();

    TableHandle<OutboxTable> outboxTable;

    // A handle on one of the schema's tables (a feature reaches its own
    // tables this way).
    template <class T>
    TableHandle<T> table() const {
        Q_ASSERT_X(_schema->contains(T::name), T::name, "a table the database was opened without");
        return TableHandle<T>(_worker.get());
    }

    // The tables the database was opened with, in their order.
    const std::shared_ptr<const DatabaseSchema>& schema() const { return _schema; }

    // Runs `work(connection)` atomically on the database worker; reach the
    // tables inside it with `XTable::in(connection)` or the handles' `in()`.
    // `work` runs on the worker thread: it must only use what it captured by
    // value.
    template <class F>
    QCoro::Task<std::invoke_result_t<F, SqlConnection&>> transaction(F work) {
        using R = std::invoke_result_t<F, SqlConnection&>;
        return awaitFuture(_worker->post([work = std::move(work)](SqlConnection& c) mutable -> R {
            if constexpr (std::is_void_v<R>) {
                c.atomically([&] { work(c); });
            } else {
                std::optional<R> result;
                c.atomically([&] { result.emplace(work(c)); });
                return std::move(*result);
            }
        }));
    }

    // Runs one SQL text unchanged.
    QCoro::Task<> customStatement(QString sql);
    QCoro::Task<int> readSchemaVersion();
    QCoro::Task<> setSchemaVersion(int version);
    QCoro::Task<> createMissingTables();
    // The file's path (opens the connection when needed).
    QCoro::Task<QString> path();
    // Ends the connection once the jobs already posted are done; jobs posted
    // later fail at once, and the close ends once what they started settled.
    QCoro::Task<> close();

    // Writers of outbox entries call noteOutboxWrite once their entry is
    // committed; the sync engine watches, so that a change goes out without
    // waiting for another occasion. Event-loop thread only.
    int watchOutboxWrites(std::function<void(OutboxWrite)> onWrite);
    void unwatchOutboxWrites(int token);
    void noteOutboxWrite(OutboxWrite kind = OutboxWrite::sendNow);

    // Migration steps, run on the worker when the connection opens.
    static void migrate(SqlConnection& c, const DatabaseSchema& schema);
    static void createMissingTables(SqlConnection& c, const DatabaseSchema& schema);

private:
    std::shared_ptr<DatabaseWorker> _worker;
    std::shared_ptr<const DatabaseSchema> _schema;
    std::map<int, std::function<void(OutboxWrite)>> _outboxWatchers;
    int _nextWatcher = 0;
};

// Awaits a write that added an outbox entry, then tells the watchers (see
// AppDatabase::noteOutboxWrite). A write that fails tells nobody.
template <class T>
QCoro::Task<T> notifyingOutboxWrite(AppDatabase& db, QCoro::Task<T> writing, OutboxWrite kind = OutboxWrite::sendNow) {
    if constexpr (std::is_void_v<T>) {
        co_await writing;
        db.noteOutboxWrite(kind);
    } else {
        T result = co_await writing;
        db.noteOutboxWrite(kind);
        co_return result;
    }
}

}  // namespace vxgo
