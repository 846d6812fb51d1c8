/*
 * Hands the bytes to fwrite and turns a short count into an error.
 */
#include <cerrno>

#include "platform/console_text.hpp"

namespace platform {

OsResult<void> write_text(std::FILE* stream, std::string_view bytes) {
  if (bytes.empty())
    return {};
  // Cleared so that a stale value is not reported.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
    return os_error_from_errno(errno != 0 ? errno : EIO);
  return {};
}

}  // namespace platform
