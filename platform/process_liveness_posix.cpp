#include <signal.h>

#include <cerrno>

#include "platform/process_liveness.hpp"

namespace platform {

bool process_is_running(std::uint32_t pid) {
  // Signal 0 only checks that the process could be signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace platform
