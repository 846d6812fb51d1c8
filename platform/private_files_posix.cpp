/*
 * Limits access to the owner, through the creation mask for new files and chmod for existing ones.
 */
#include <sys/stat.h>

#include "platform/private_files.hpp"

namespace platform {

void create_files_privately() {
  ::umask(S_IRWXG | S_IRWXO);
}

OsResult<void> make_private(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    return last_os_error();
  const mode_t shared = status.st_mode & (S_IRWXG | S_IRWXO);
  if (shared == 0)
    return {};
  // The set-id and sticky bits survive: 02750 becomes 02700.
  if (::chmod(path.c_str(), status.st_mode & 07777 & ~shared) != 0)
    return last_os_error();
  return {};
}

}  // namespace platform
