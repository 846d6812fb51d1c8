#include <string>
#include <system_error>

#include "runner/records.hpp"

namespace runner {

// Operating-system errors read as the system's text with the error number
// after it, so that a user can look the number up; other errors as their
// own message.
std::string describe_io_error(const std::error_code& error) {
  const std::error_category& category = error.category();
  if (category == std::system_category() || category == std::generic_category()) {
    return std::system_category().message(error.value()) + " (os error " +
           std::to_string(error.value()) + ")";
  }
  return error.message();
}

}  // namespace runner
