#include "vesk/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

namespace vesk {
namespace {

std::string describe_errno(int error_number) {
  return std::strerror(error_number);
}

Error file_error(std::string_view doing, const std::filesystem::path& path, int error_number) {
  std::string message(doing);
  message += " ";
  message += path.string();
  message += ": ";
  message += describe_errno(error_number);
  return Error{message};
}

std::string temporary_name(const std::filesystem::path& path) {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digits(0, 0xffffff);
  std::ostringstream name;
  name << "." << path.filename().string() << ".tmp." << ::getpid() << "." << std::hex
       << digits(random);
  return name.str();
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return Error{describe_errno(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ok();
}

}  // namespace

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                             bool durable) {
  std::filesystem::path temporary = path.parent_path() / temporary_name(path);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return file_error("cannot create", temporary, errno);
  Status written = write_all(fd, bytes);
  int sync_error = 0;
  if (written && durable && ::fsync(fd) != 0)
    sync_error = errno;
  int close_error = ::close(fd) != 0 ? errno : 0;
  if (!written || sync_error != 0 || close_error != 0) {
    ::unlink(temporary.c_str());
    if (!written)
      return Error{"cannot write " + temporary.string() + ": " + written.error().message};
    return file_error("cannot write", temporary, sync_error != 0 ? sync_error : close_error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int rename_error = errno;
    ::unlink(temporary.c_str());
    return file_error("cannot replace", path, rename_error);
  }
  return ok();
}

bool path_exists(const std::filesystem::path& path) {
  std::error_code probe;
  return std::filesystem::exists(path, probe);
}

Result<std::string> read_whole_file(const std::filesystem::path& path, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return std::string();
    }
    return file_error("cannot open", path, errno);
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      int read_error = errno;
      ::close(fd);
      return file_error("cannot read", path, read_error);
    }
    if (got == 0)
      break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

Result<std::string> read_standard_input(std::size_t limit) {
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return Error{"cannot read standard input: " + describe_errno(errno)};
    }
    if (got == 0)
      return content;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > limit) {
      return Error{"standard input is larger than " + std::to_string(limit) + " bytes"};
    }
  }
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_path,
                                   std::chrono::milliseconds patience) {
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return file_error("cannot open lock file", lock_path, errno);
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return FileLock(fd);
    int lock_error = errno;
    if (lock_error != EWOULDBLOCK && lock_error != EINTR) {
      ::close(fd);
      return file_error("cannot lock", lock_path, lock_error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return Error{"timed out waiting for the lock on " + lock_path.string()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace vesk
