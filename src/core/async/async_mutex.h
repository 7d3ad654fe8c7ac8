#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <utility>

namespace vxgo {

// A lock for coroutines on the event loop: waiters are served strictly in
// arrival order, and a waiter is resumed from the event loop (never from
// inside unlock()), so a long queue never grows the stack.
class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex* m) : _m(m) {}
        Guard(Guard&& o) noexcept : _m(std::exchange(o._m, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (_m) _m->unlock();
        }

    private:
        AsyncMutex* _m;
    };

    struct Awaiter {
        AsyncMutex& m;
        bool await_ready() noexcept {
            if (m._locked) return false;
            m._locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> h) { m._waiters.push_back(h); }
        Guard await_resume() noexcept { return Guard(&m); }
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // `auto guard = co_await mutex.lock();` holds the lock until the guard dies.
    Awaiter lock() { return Awaiter{*this}; }

    bool isLocked() const { return _locked; }

private:
    void unlock() {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        // The lock passes straight to the next waiter.
        auto next = _waiters.front();
        _waiters.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

}  // namespace vxgo
