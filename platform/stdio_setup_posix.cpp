#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/stdio_setup.hpp"

namespace platform {
namespace {

void make_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free descriptor is `fd` itself, as the lower ones are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// For signals whose default ends the process where an error value would
// do: SIGPIPE (a write to a pipe nobody reads) and SIGXFSZ (a write past
// the file-size limit), which then fail with EPIPE and EFBIG.
void ignore_if_default(int signal) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0)
    return;
  // A handler installed by someone else stays; only the default, which ends
  // the process, is replaced.
  if (current.sa_handler != SIG_DFL)
    return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal, &ignore, nullptr);
}

// Descriptors 0 to 2 must be open before the first pipe is made, so that no
// pipe end lands on a standard descriptor; static initialisation does it as
// early as possible.
[[maybe_unused]] const bool standard_streams_prepared_at_start = (prepare_standard_streams(), true);

}  // namespace

void prepare_standard_streams() {
  static std::once_flag once;
  std::call_once(once, [] {
    make_standard_descriptors_open();
    ignore_if_default(SIGPIPE);
    ignore_if_default(SIGXFSZ);
  });
}

}  // namespace platform
