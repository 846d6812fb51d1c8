// Errors are values: a Result<T, E> holds either the value a function
// produced or the error that stopped it. Result<void, E> is success without
// a value. An error is returned either as `Err{error}` or, where the value
// type cannot be mistaken for it, as the bare error.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// Marks a value as the error of a Result, for the places where the value
// and the error type could be confused (or are the same type).
template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  requires std::is_constructible_v<E, U&&> Result(Err<U> error)
      : state_(std::in_place_index<1>, std::move(error.error)) {}
  // The bare error converts too, unless it could be read as a value.
  Result(E error) requires(!std::is_same_v<T, E>)
      : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  bool has_value() const { return ok(); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class U>
  requires std::is_constructible_v<E, U&&> Result(Err<U> error) : error_(std::move(error.error)) {}
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  bool has_value() const { return ok(); }
  explicit operator bool() const { return ok(); }

  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return *std::move(error_); }

 private:
  std::optional<E> error_;
};

}  // namespace platform
