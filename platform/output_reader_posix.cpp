#include <poll.h>
#include <unistd.h>

#include "platform/output_reader.hpp"

namespace platform {

bool standard_output_reader_gone() {
  // Without asking for any event, poll still reports the conditions that
  // end a stream: an error (a pipe without readers) or a hang-up (a socket
  // or terminal whose other side is gone).
  pollfd watch{STDOUT_FILENO, 0, 0};
  if (::poll(&watch, 1, 0) != 1)
    return false;
  return (watch.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace platform
