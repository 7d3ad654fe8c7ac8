#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <memory>

namespace vxgo {

// Notes a handler that ended with an error (off unless vxgo.bloc is enabled).
// Kept out of the coroutine below: the logging macro's locals must not live in
// a coroutine frame of a header template.
void logHandlerError(const char* what);

// The non-template part, so QML and view models can watch any machine.
class BlocBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return _closed; }

signals:
    void stateChanged();

protected:
    bool _closed = false;
};

// A state machine: events in, states out.
//
// add() starts the event's handler at once; handlers are coroutines and may
// overlap. emitState() announces a state unless it equals the current one or the
// machine is closed.
//
// Lifetime: a machine is always owned through std::shared_ptr (use create()).
// Each running handler holds a strong reference, so a machine that is closed
// and dropped while a handler waits on I/O stays alive until that handler
// finishes; after close() its states are ignored. A handler therefore never
// resumes into a destroyed object.
template <class Event, class State>
class Bloc : public BlocBase, public std::enable_shared_from_this<Bloc<Event, State>> {
public:
    using EventType = Event;
    using StateType = State;

    explicit Bloc(State initial) : _state(std::move(initial)) {}

    template <class Derived, class... Args>
    static std::shared_ptr<Derived> create(Args&&... args) {
        return std::make_shared<Derived>(std::forward<Args>(args)...);
    }

    const State& state() const { return _state; }

    // GCC 12 at -O2 reports the move of an event variant into the handler's
    // frame as reading an uninitialised QString of another alternative (a
    // false positive inside Qt's string move, seen when an alternative is
    // empty). Silenced for this one function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    void add(Event event) {
        if (_closed) return;
        _dispatch(this->shared_from_this(), std::move(event));
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // Stops announcing states; handlers still running finish quietly. A
    // machine that owns timers or subscriptions stops them in onClose().
    void close() {
        if (_closed) return;
        _closed = true;
        onClose();
    }

    // How many handlers are still running (tests, diagnostics).
    int runningHandlers() const { return _running; }

protected:
    virtual QCoro::Task<> handle(Event event) = 0;

    void emitState(State next) {
        if (_closed || next == _state) return;
        _state = std::move(next);
        emit stateChanged();
    }

    // Called when a handler ends with an error that nothing handled. The
    // default leaves the state as it is; machines that must not stay in a
    // loading state override it.
    virtual void onHandlerError(const std::exception_ptr&) {}

    // Called once, by the first close().
    virtual void onClose() {}

private:
    // A static coroutine taking the owner by value: the frame keeps it alive.
    static QCoro::Task<> _dispatch(std::shared_ptr<Bloc> self, Event event) {
        ++self->_running;
        std::exception_ptr error;
        try {
            co_await self->handle(std::move(event));
        } catch (const std::exception& e) {
            logHandlerError(e.what());
            error = std::current_exception();
        } catch (...) {
            logHandlerError("unknown error");
            error = std::current_exception();
        }
        --self->_running;
        if (error && !self->_closed) {
            try {
                self->onHandlerError(error);
            } catch (...) {
            }
        }
    }

    State _state;
    int _running = 0;
};

}  // namespace vxgo
