#pragma once

// How a QObject (a view model, the session gate) starts asynchronous work and
// takes its outcome:
//
//   connectTask(doTheWork(_service, input), this, &MyViewModel::_onDone);
//
// `doTheWork` is a free (or static) coroutine that takes everything it needs
// by value and never touches the object; `_onDone` is an ordinary member
// function that applies the outcome, and it is called only if the object
// still exists when the work ends. Nothing after a co_await can reach a
// destroyed object, and no lambda coroutine is ever a slot.
//
// (QCoro::connect does the same, but in QCoro 0.8 it drops the value when
// the callback is a member function.)
//
// State machines are not QObjects of a page: they keep themselves alive
// while a handler runs (see core/bloc/bloc.h). Background work of a
// repository holds its data sources by value (see core/data/cache_first.h).

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <type_traits>

namespace vxgo {

namespace detail {
void logDroppedTaskError(const char* what);

template <class T, class Obj, class Member>
QCoro::Task<> deliver(QCoro::Task<T> task, QPointer<Obj> context, Member onDone) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (context) (context.data()->*onDone)();
        } else {
            T value = co_await task;
            if (context) (context.data()->*onDone)(std::move(value));
        }
    } catch (const std::exception& e) {
        // The work is expected to turn its failures into values; an error
        // that escapes it is a fault to see, not to crash on.
        logDroppedTaskError(e.what());
    } catch (...) {
        logDroppedTaskError("unknown error");
    }
}
}  // namespace detail

template <class T, class Obj, class Member>
void connectTask(QCoro::Task<T> task, Obj* context, Member onDone) {
    detail::deliver<T, Obj, Member>(std::move(task), QPointer<Obj>(context), onDone);
}

}  // namespace vxgo
