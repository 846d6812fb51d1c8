/*
 * Gathers standard input in chunks until read reports the end, fails, or the content outgrows the
 * limit.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/standard_input.hpp"

namespace platform {

OsResult<std::string> read_standard_input(std::size_t limit) {
  std::string content;
  char buffer[8192];
  // Holding exactly `limit` bytes still reads on, which tells input that just fits from longer
  // input; the last chunk may overshoot by up to 8192 bytes.
  while (content.size() <= limit) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0) {
      // A signal came before any byte did; nothing is lost by reading again.
      if (errno == EINTR)
        continue;
      return os_error_from_errno(errno);
    }
    if (got == 0)
      break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

}  // namespace platform
