#include <string>
#include <system_error>

#include "platform/os_error.hpp"
#include "runner/records.hpp"

namespace runner {

// Operating-system errors read as the system's text with the error number
// after it, so that a user can look the number up; other errors as their
// own message. A file's path comes first: "Is a directory" alone does not
// tell which of the report and log files was at fault.
std::string describe_io_error(const IoStatus& error) {
  const std::string description = platform::describe_error_code(error.code());
  if (error.path().empty())
    return description;
  return error.path() + ": " + description;
}

}  // namespace runner
