// Errors of the platform layer are values: an error code for programs and a
// description for people. OsResult<T> holds either a value or such an error.
#pragma once

#include <string>
#include <system_error>
#include <utility>

#include "platform/result.hpp"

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
using OsResult = Result<T, OsError>;

}  // namespace platform
