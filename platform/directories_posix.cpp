#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/directories.hpp"

namespace platform {

OsResult<void> create_directories(const std::filesystem::path& path) {
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  if (failed)
    return os_error(failed);
  // A file in the way is no directory (create_directories says nothing
  // when the last part exists, whatever it is).
  std::error_code probe;
  if (!std::filesystem::is_directory(path, probe))
    return os_error_from_errno(probe ? probe.value() : EEXIST);
  return {};
}

OsResult<void> create_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0777) == 0)
    return {};
  const int error = errno;
  struct stat info;
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return {};
  return os_error_from_errno(error);
}

OsResult<bool> path_exists(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0)
    return true;
  if (errno == ENOENT)
    return false;
  return os_error_from_errno(errno);
}

}  // namespace platform
