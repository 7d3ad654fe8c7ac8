/*
 * Carries the outcome of an operation as a value, so callers branch on it instead of catching
 * exceptions. The general form keeps a variant whose index tells the outcome, 0 for a failure and
 * 1 for a value; the void form keeps an optional failure, where empty means success. Callers
 * either test isFailure() before reading a side or let fold pick the branch.
 */
#pragma once

#include "core/error/failure.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vxgo {

// Either one Failure or the success value of a repository operation.
template <class T>
class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<1>, std::move(value)); }
    static Result failure(Failure failure) {
        return Result(std::in_place_index<0>, std::move(failure));
    }

    // Implicit from a failure or a value, so repositories can `return value;`.
    Result(Failure f) : _value(std::in_place_index<0>, std::move(f)) {}  // NOLINT
    // Lets a function return a concrete failure such as ServerFailure directly. Without it that
    // would need two user-defined conversions, to Failure and then to Result, and the language
    // applies only one implicitly.
    template <class F>
        requires std::is_constructible_v<Failure::Variant, F>
    Result(F f) : _value(std::in_place_index<0>, Failure(std::move(f))) {}  // NOLINT
    Result(T value) : _value(std::in_place_index<1>, std::move(value)) {}   // NOLINT

    bool isFailure() const { return _value.index() == 0; }

    // Exactly one callback runs. The return type is deduced from both branches, so the two
    // callbacks must return the same type.
    template <class OnFailure, class OnSuccess>
    auto fold(OnFailure&& onFailure, OnSuccess&& onSuccess) const {
        if (isFailure()) return std::forward<OnFailure>(onFailure)(std::get<0>(_value));
        return std::forward<OnSuccess>(onSuccess)(std::get<1>(_value));
    }

    // Reading the side that is not held throws std::bad_variant_access.
    const Failure& failure() const { return std::get<0>(_value); }
    const T& value() const { return std::get<1>(_value); }
    // Callable only on an rvalue, as in std::move(r).takeValue(), because it leaves a moved-from
    // value behind.
    T takeValue() && { return std::move(std::get<1>(_value)); }

    bool operator==(const Result&) const = default;

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> i, V&& v) : _value(i, std::forward<V>(v)) {}

    std::variant<Failure, T> _value;
};

// The empty success: an operation that only acts.
template <>
class Result<void> {
public:
    static Result success() { return Result(); }
    static Result failure(Failure failure) { return Result(std::move(failure)); }

    Result() = default;
    Result(Failure f) : _failure(std::move(f)) {}  // NOLINT
    template <class F>
        requires std::is_constructible_v<Failure::Variant, F>
    Result(F f) : _failure(Failure(std::move(f))) {}  // NOLINT

    bool isFailure() const { return _failure.has_value(); }

    template <class OnFailure, class OnSuccess>
    auto fold(OnFailure&& onFailure, OnSuccess&& onSuccess) const {
        if (isFailure()) return std::forward<OnFailure>(onFailure)(*_failure);
        return std::forward<OnSuccess>(onSuccess)();
    }

    // Valid only when isFailure() is true; unlike the general form, an empty optional is not
    // checked here.
    const Failure& failure() const { return *_failure; }

    bool operator==(const Result&) const = default;

private:
    std::optional<Failure> _failure;
};

}  // namespace vxgo
