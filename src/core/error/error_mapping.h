#pragma once

// The schemes by which repositories turn data-source exceptions into failures.
// Each scheme is a function from the exception in flight to a Failure, or to
// nothing when the scheme does not cover it (the exception then propagates).

#include "core/error/app_exception.h"
#include "core/error/result.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace vxgo {

using ErrorScheme = std::function<std::optional<Failure>(const std::exception_ptr&)>;

namespace schemes {

// Remote operations: auth → AuthFailure, network → NetworkFailure, other
// AppException → ServerFailure; anything else is a programming error.
std::optional<Failure> standard(const std::exception_ptr& error);

// Local stores: any AppException → CacheFailure.
std::optional<Failure> local(const std::exception_ptr& error);

// Reads combining the service and a local copy: any AppException → ServerFailure.
std::optional<Failure> serverOnly(const std::exception_ptr& error);

// Every error becomes a failure of the type F; an AppException gives its
// message, anything else its text form.
QString describe(const std::exception_ptr& error);

template <class F>
std::optional<Failure> catchAll(const std::exception_ptr& error) {
    return Failure(F{describe(error)});
}

}  // namespace schemes

// Awaits `call` and folds its outcome into a Result through `scheme`.
// Errors the scheme does not cover are rethrown unchanged.
template <class T>
QCoro::Task<Result<T>> guarded(ErrorScheme scheme, QCoro::Task<T> call) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call;
            co_return Result<void>::success();
        } else {
            co_return Result<T>::success(co_await call);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (auto failure = scheme(error)) co_return Result<T>::failure(std::move(*failure));
    std::rethrow_exception(error);
}

// The same for synchronous work.
template <class F>
auto guardedSync(const ErrorScheme& scheme, F&& work) -> Result<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    try {
        if constexpr (std::is_void_v<T>) {
            std::forward<F>(work)();
            return Result<void>::success();
        } else {
            return Result<T>::success(std::forward<F>(work)());
        }
    } catch (...) {
        auto error = std::current_exception();
        if (auto failure = scheme(error)) return Result<T>::failure(std::move(*failure));
        throw;
    }
}

}  // namespace vxgo
