#pragma once

#include "core/async/wait_for.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

namespace vxgo::test {

// Runs the event loop until `condition` holds or `timeout` passes; answers
// whether it held. Use instead of fixed sleeps.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs a coroutine to completion on the event loop and answers its result
// (exceptions propagate).
template <class T>
T run(QCoro::Task<T>&& task) {
    return vxgo::waitFor(std::move(task));
}

}  // namespace vxgo::test
