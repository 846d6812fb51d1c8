/*
 * Takes a file's identity from the device and inode numbers that stat reports, the pair that tells
 * files apart system-wide.
 */
#include <sys/stat.h>

#include "platform/file_identity.hpp"

namespace platform {

OsResult<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    return last_os_error();
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace platform
