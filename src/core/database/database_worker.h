#pragma once

#include "core/database/sql_connection.h"

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vxgo {

// One background thread that owns the SQLite connection. Jobs run in the order
// they were posted; callers on the event loop await the returned QFuture and
// never block. The connection is opened by the first job.
class DatabaseWorker {
public:
    using Opener = std::function<std::unique_ptr<SqlConnection>()>;

    explicit DatabaseWorker(Opener opener);
    ~DatabaseWorker();  // finishes the queued jobs, then closes the connection
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    template <class F>
    auto post(F work) -> QFuture<std::invoke_result_t<F, SqlConnection&>> {
        using R = std::invoke_result_t<F, SqlConnection&>;
        auto promise = std::make_shared<QPromise<R>>();
        auto future = promise->future();
        promise->start();
        _enqueue([promise, work = std::move(work)](SqlConnection* connection,
                                                    std::exception_ptr openError) mutable {
            try {
                if (openError) std::rethrow_exception(openError);
                if constexpr (std::is_void_v<R>) {
                    work(*connection);
                } else {
                    promise->addResult(work(*connection));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Ends the connection after the jobs already posted; later jobs fail.
    QFuture<void> close();

private:
    using Job = std::function<void(SqlConnection*, std::exception_ptr)>;
    void _enqueue(Job job);
    void _run();

    Opener _opener;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    bool _closed = false;
    std::unique_ptr<SqlConnection> _connection;  // worker thread only
    std::thread _thread;
};

}  // namespace vxgo
