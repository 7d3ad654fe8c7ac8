#pragma once

#include "core/database/sql_connection.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace vxgo {

// The outcome of one job on the database worker, awaited on the event loop.
//
// The waiting coroutine is resumed by one queued call to the application
// object, so the result always arrives on the event loop's thread and never on
// the worker's. (A QFuture would do the same through a QFutureWatcher per
// statement; this is the same hop without that machinery, which matters on
// the check-in write path.)
template <class R>
class DbResult {
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;

    struct State {
        std::mutex mutex;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };

public:
    DbResult() : _state(std::make_shared<State>()) {}

    // Worker side.
    template <class F>
    void complete(F&& produce) {
        std::optional<Stored> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<R>) {
                produce();
                value.emplace(true);
            } else {
                value.emplace(produce());
            }
        } catch (...) {
            error = std::current_exception();
        }
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(_state->mutex);
            _state->value = std::move(value);
            _state->error = error;
            _state->done = true;
            waiter = std::exchange(_state->waiter, {});
        }
        if (waiter) {
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    // Awaiter.
    bool await_ready() const {
        std::lock_guard lock(_state->mutex);
        return _state->done;
    }
    bool await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lock(_state->mutex);
        if (_state->done) return false;  // finished meanwhile: carry on at once
        _state->waiter = h;
        return true;
    }
    R await_resume() {
        if (_state->error) std::rethrow_exception(_state->error);
        if constexpr (!std::is_void_v<R>) return std::move(*_state->value);
    }

private:
    std::shared_ptr<State> _state;
};

// One background thread that owns the SQLite connection. Jobs run in the order
// they were posted; callers on the event loop await the result and never
// block. The connection is opened by the first job that needs it: closing a
// database that was never used opens (and creates) nothing.
class DatabaseWorker {
public:
    using Opener = std::function<std::unique_ptr<SqlConnection>()>;

    explicit DatabaseWorker(Opener opener);
    ~DatabaseWorker();  // finishes the queued jobs, then closes the connection
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    template <class F>
    auto post(F work) -> DbResult<std::invoke_result_t<F, SqlConnection&>> {
        using R = std::invoke_result_t<F, SqlConnection&>;
        DbResult<R> result;
        _enqueue([result, work = std::move(work)](SqlConnection* connection,
                                                   std::exception_ptr openError) mutable {
            result.complete([&]() -> R {
                if (openError) std::rethrow_exception(openError);
                return work(*connection);
            });
        });
        return result;
    }

    // Ends the connection after the jobs already posted; later jobs fail.
    DbResult<void> close();
    // Done once every job posted before it is done, without the connection.
    DbResult<void> barrier();
    // How many jobs were ever posted (a close and barriers included).
    std::uint64_t posted() const { return _posted.load(); }

private:
    using Job = std::function<void(SqlConnection*, std::exception_ptr)>;
    struct Queued {
        Job job;
        bool needsConnection = true;
    };
    void _enqueue(Job job, bool needsConnection = true);
    void _run();

    Opener _opener;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Queued> _jobs;
    bool _stopping = false;
    bool _closed = false;
    std::atomic<std::uint64_t> _posted{0};
    std::unique_ptr<SqlConnection> _connection;  // worker thread only
    std::thread _thread;
};

}  // namespace vxgo
