#pragma once

#include <exception>
#include <optional>
#include <utility>

namespace ravlo {

// The state of an asynchronous entry: loading, a value or an error. The value of the last
// success is kept while a new load runs and after it failed; it is none only when no value was
// ever produced.
template<typename T>
struct AsyncValue
{
    std::optional<T> value;
    std::exception_ptr error;
    bool loading = true;

    static AsyncValue pending(std::optional<T> previous = std::nullopt) { return {std::move(previous), nullptr, true}; }
    static AsyncValue data(T v) { return {std::move(v), nullptr, false}; }
    static AsyncValue failed(std::exception_ptr e, std::optional<T> previous = std::nullopt)
    {
        return {std::move(previous), std::move(e), false};
    }

    bool hasValue() const { return value.has_value(); }
    bool hasError() const { return error != nullptr; }
    bool isLoading() const { return loading; }
    // The same state, loading again, keeping the value.
    AsyncValue reloading() const { return pending(value); }

    friend bool operator==(const AsyncValue &, const AsyncValue &) = default;
};

} // namespace ravlo
