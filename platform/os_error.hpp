// Errors of the platform layer are values: an error code for programs and a
// description for people. OsResult<T> holds either a value or such an error.
#pragma once

#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace platform {

struct OsError {
  std::error_code code;
  std::string description;
};

// The error code of a C runtime errno value. POSIX systems report errno
// values as system errors; elsewhere the system's own numbers mean other
// things, so errno values keep to the portable category there.
std::error_code errno_error_code(int error_number);

// "No such file or directory (os error 2)" for errors of the system and of
// the C runtime, in the wording and with the number of the system that
// reported them; the bare message for everything else.
std::string describe_error_code(const std::error_code& code);

// The error the calling thread's last failed system call left behind:
// errno on POSIX systems, the thread's last-error value on Windows.
OsError last_os_error();

// A C runtime errno value, with the C runtime's wording.
OsError os_error_from_errno(int error_number);

inline OsError os_error(std::error_code code) {
  return OsError{code, describe_error_code(code)};
}

template <class T>
class [[nodiscard]] OsResult {
 public:
  OsResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  OsResult(OsError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const OsError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, OsError> state_;
};

template <>
class [[nodiscard]] OsResult<void> {
 public:
  OsResult() = default;
  OsResult(OsError error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const OsError& error() const { return error_; }

 private:
  OsError error_;
  bool failed_ = false;
};

}  // namespace platform
