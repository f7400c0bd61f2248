// A small result type: a value or an error, never both. GCC 12 has no
// std::expected, so the libraries return this across their boundaries.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// A plain error value with a readable message.
struct Error {
    std::string message;
};

// Wraps an error so that a Result can be built from it unambiguously.
template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> fail(E&& e) {
    return {std::forward<E>(e)};
}

inline Unexpected<Error> fail(std::string message) { return {Error{std::move(message)}}; }
inline Unexpected<Error> fail(const char* message) { return {Error{message}}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Unexpected<G> u) : v_(std::in_place_index<1>, E(std::move(u.error))) {}  // NOLINT

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

// A result without a value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Unexpected<G> u) : err_(E(std::move(u.error))), failed_(true) {}  // NOLINT

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const E& error() const& { assert(failed_); return err_; }
    E&& error() && { assert(failed_); return std::move(err_); }

private:
    E err_{};
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace base
