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

// "No such file or directory (os error 2)" for errors of the system, in its
// wording and with its number; "(os error N)" is only ever the system's own
// number. Where the C runtime numbers its errors apart from the system
// (Windows), its errors read "Permission denied (C runtime error EACCES)";
// on POSIX systems errno is the system's number. The bare message for
// everything else.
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
