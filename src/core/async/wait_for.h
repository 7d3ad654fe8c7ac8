#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace vxgo {

// Runs a coroutine to completion in a nested event loop and answers its result.
// Unlike QCoro::waitFor of the QCoro version we build with, an exception of the
// coroutine reaches the caller instead of leaving the loop running forever.
// Only for start-up, shutdown, command-line tools and tests: never inside the
// running window, where it would re-enter the event loop.
template <class T>
T waitFor(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [](QCoro::Task<T> t, QEventLoop& l, std::exception_ptr& e, bool& d,
                     auto& r) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                r.emplace(true);
            } else {
                r.emplace(co_await t);
            }
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
        l.quit();
    };
    auto running = runner(std::move(task), loop, error, done, result);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace vxgo
