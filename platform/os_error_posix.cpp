/*
 * Builds error values from errno, which on POSIX is the system's own error number.
 */
#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace platform {

std::error_code errno_error_code(int error_number) {
  return std::error_code(error_number, std::system_category());
}

std::string describe_error_code(const std::error_code& code) {
  std::string text = code.message();
  // Generic codes, such as those from std::make_error_code(std::errc), carry errno values as well,
  // so their number is equally the system's.
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    text += " (os error ";
    text += std::to_string(code.value());
    text += ')';
  }
  return text;
}

OsError last_os_error() {
  return os_error_from_errno(errno);
}

OsError os_error_from_errno(int error_number) {
  return os_error(errno_error_code(error_number));
}

}  // namespace platform
