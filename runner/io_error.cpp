#include <string>
#include <system_error>

#include "platform/os_error.hpp"
#include "runner/records.hpp"

namespace runner {

// Operating-system errors read as the system's text with the error number
// after it, so that a user can look the number up; other errors as their
// own message.
std::string describe_io_error(const std::error_code& error) {
  return platform::describe_error_code(error);
}

}  // namespace runner
