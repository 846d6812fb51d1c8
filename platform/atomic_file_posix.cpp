/*
 * Replaces a file by filling a new one beside it and renaming that over the target. Errors pass
 * through one result, which decides whether the rename runs and whether the new file is removed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.hpp"

namespace platform {
namespace {

OsResult<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return last_os_error();
    }
    // A write may accept fewer bytes than asked: after 4 of 10, the loop goes on with the
    // remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Fills the new file and closes it; the first error wins.
OsResult<void> fill(int fd, std::string_view bytes, Durability durability) {
  OsResult<void> written = write_all(fd, bytes);
  if (written && durability == Durability::Synced && ::fsync(fd) != 0)
    written = last_os_error();
  // Closes even after a failed write, so the descriptor is not leaked.
  if (::close(fd) != 0 && written)
    written = last_os_error();
  return written;
}

}  // namespace

OsResult<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                       Durability durability) {
  const std::filesystem::path temporary = sibling_temporary_path(path);
  // O_EXCL refuses an existing name, so neither the writes nor the later unlink can touch another
  // writer's file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return last_os_error();
  OsResult<void> done = fill(fd, bytes, durability);
  if (done && ::rename(temporary.c_str(), path.c_str()) != 0)
    done = last_os_error();
  if (!done)
    ::unlink(temporary.c_str());
  return done;
}

}  // namespace platform
