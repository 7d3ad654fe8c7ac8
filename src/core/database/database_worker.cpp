/*
 * Callers push jobs onto a mutex-guarded queue, and one thread pops them in order, giving each the
 * connection or the exception that explains its absence. Closing is itself a queued job, so it
 * takes effect after the jobs already posted. Destruction drains the queue before the thread is
 * joined.
 */
#include "core/database/database_worker.h"

namespace vxgo {

// _thread is the last member declared, so the fields _run uses are built before it starts.
DatabaseWorker::DatabaseWorker(Opener opener)
    : _opener(std::move(opener)), _thread([this] { _run(); }) {}

DatabaseWorker::~DatabaseWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void DatabaseWorker::_enqueue(Job job, bool needsConnection) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back({std::move(job), needsConnection});
        ++_posted;
    }
    _wake.notify_one();
}

DbResult<void> DatabaseWorker::close() {
    DbResult<void> result;
    _enqueue(
        [this, result](SqlConnection*, std::exception_ptr) mutable {
            result.complete([this] {
                _connection.reset();
                // Needs no lock: this flag is read and written on the worker thread alone.
                _closed = true;
            });
        },
        /*needsConnection=*/false);
    return result;
}

DbResult<void> DatabaseWorker::barrier() {
    DbResult<void> result;
    _enqueue([result](SqlConnection*, std::exception_ptr) mutable { result.complete([] {}); },
             /*needsConnection=*/false);
    return result;
}

void DatabaseWorker::_run() {
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) break;  // stopping, and nothing left to do
            next = std::move(_jobs.front());
            _jobs.pop_front();
        }
        std::exception_ptr openError;
        if (_closed) {
            openError = std::make_exception_ptr(
                DatabaseException(QStringLiteral("La base de datos local está cerrada")));
        } else if (!_connection && next.needsConnection) {
            // Opened lazily, and retried by the next job after a failure (for
            // example a documents directory that appears later).
            try {
                _connection = _opener();
            } catch (...) {
                openError = std::current_exception();
            }
        }
        // Runs outside the lock, so callers can go on posting while SQL executes.
        next.job(_connection.get(), openError);
    }
    _connection.reset();
}

}  // namespace vxgo
