/*
 * Implements the lock with flock, which belongs to the open file description rather than to the
 * process, so two separate opens exclude each other even within one process.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.hpp"

namespace platform {

struct FileLock::LockFile {
  int fd;
  ~LockFile() {
    ::flock(fd, LOCK_UN);
    ::close(fd);
  }
};

FileLock::FileLock(std::unique_ptr<LockFile> file) : file_(std::move(file)) {}
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default;

OsResult<FileLock> FileLock::open(const std::filesystem::path& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return last_os_error();
  return FileLock(std::unique_ptr<LockFile>(new LockFile{fd}));
}

OsResult<bool> FileLock::try_lock() {
  if (::flock(file_->fd, LOCK_EX | LOCK_NB) == 0)
    return true;
  // An interrupted call counts as not locked yet, which makes acquire try again instead of
  // failing.
  if (errno == EWOULDBLOCK || errno == EINTR)
    return false;
  return last_os_error();
}

}  // namespace platform
