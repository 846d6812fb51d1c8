// Errors are values: a Result<T, E> holds either the value a function
// produced or the error that stopped it. Result<void, E> is success without
// a value. An error is returned either as `Err{error}` or, where the value
// type cannot be mistaken for it, as the bare error.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// Marks a value as the error of a Result, for the places where the value
// and the error type could be confused (or are the same type).
template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

// The value or the error in a union of the two, told apart by a flag. Every
// source file instantiates Result for its own pairs of types; a
// std::variant made each of those instantiations several times as costly
// to compile.
template <class T, class E>
class [[nodiscard]] Result {
  static constexpr bool kCopyable =
      std::is_copy_constructible_v<T> && std::is_copy_constructible_v<E>;
  static constexpr bool kMovesWithoutThrowing =
      std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E>;

 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : ok_(true) { std::construct_at(&value_, std::move(value)); }
  template <class U>
  requires std::is_constructible_v<E, U&&> Result(Err<U> error) : ok_(false) {
    std::construct_at(&error_, std::move(error.error));
  }
  // The bare error converts too, unless it could be read as a value.
  Result(E error) requires(!std::is_same_v<T, E>) : ok_(false) {
    std::construct_at(&error_, std::move(error));
  }

  Result(const Result& other) requires kCopyable : ok_(other.ok_) {
    if (ok_)
      std::construct_at(&value_, other.value_);
    else
      std::construct_at(&error_, other.error_);
  }
  Result(Result&& other) noexcept(kMovesWithoutThrowing) : ok_(other.ok_) {
    if (ok_)
      std::construct_at(&value_, std::move(other.value_));
    else
      std::construct_at(&error_, std::move(other.error_));
  }
  // Copies or moves through the parameter; the held one is replaced by a
  // move, which must not throw (it could leave neither one held).
  Result& operator=(Result other) noexcept {
    static_assert(kMovesWithoutThrowing,
                  "a Result is assigned only when its types move without throwing");
    destroy();
    ok_ = other.ok_;
    if (ok_)
      std::construct_at(&value_, std::move(other.value_));
    else
      std::construct_at(&error_, std::move(other.error_));
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }
  bool has_value() const { return ok(); }
  explicit operator bool() const { return ok(); }

  // Only the one held may be read.
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  void destroy() {
    if (ok_)
      std::destroy_at(&value_);
    else
      std::destroy_at(&error_);
  }

  bool ok_;
  union {
    T value_;
    E error_;
  };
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
