/*
 * Reads, writes and creates files through raw descriptors, turning errno into an error value at
 * the first call that fails. Each function keeps its descriptor in a Descriptor, so early returns
 * close it too.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.hpp"

namespace platform {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

}  // namespace

OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0)
    return os_error_from_errno(errno);
  // A write may take fewer bytes than offered: if 4096 of 10000 go out, the next round offers the
  // remaining 5904.
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return os_error_from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closed by hand because close can report a late write error, which the destructor would drop.
  // Clearing file.fd first keeps the destructor from closing the same number again.
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0)
    return os_error_from_errno(errno);
  return {};
}

OsResult<void> touch_file(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)};
  if (file.fd < 0)
    return os_error_from_errno(errno);
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0)
    return os_error_from_errno(errno);
  return {};
}

std::FILE* open_c_stream(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

OsResult<std::string> read_file(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    return os_error_from_errno(errno);
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal came before any data was read; nothing is lost by asking again.
      if (errno == EINTR)
        continue;
      return os_error_from_errno(errno);
    }
    if (n == 0)
      return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace platform
