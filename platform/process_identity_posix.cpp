#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"
#include "platform/process_identity.hpp"

namespace platform {
namespace {

struct StatLine {
  char state = '?';
  std::uint64_t start_time = 0;
};

// The kernel's line about a process (/proc/PID/stat): its state and its
// start time in clock ticks since boot.
OsResult<StatLine> read_stat_line(std::uint32_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return last_os_error();
  char buffer[1024];
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    size += static_cast<std::size_t>(n);
    if (size == sizeof buffer)
      break;
  }
  ::close(fd);
  // "PID (COMMAND) STATE PPID ...": the command may hold blanks and
  // parentheses, so the fields are counted from the last ')'.
  const std::string_view line(buffer, size);
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos)
    return os_error(std::make_error_code(std::errc::no_such_process));
  std::string_view rest = line.substr(close + 1);
  StatLine stat;
  // Field 3 is the state, field 22 the start time.
  for (int field = 3; field <= 22; ++field) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
      return os_error(std::make_error_code(std::errc::no_such_process));
    rest.remove_prefix(start);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view value = rest.substr(0, end);
    if (field == 3)
      stat.state = value.empty() ? '?' : value[0];
    if (field == 22) {
      auto [next, status] =
          std::from_chars(value.data(), value.data() + value.size(), stat.start_time);
      if (status != std::errc() || next != value.data() + value.size())
        return os_error(std::make_error_code(std::errc::no_such_process));
    }
    rest.remove_prefix(end);
  }
  return stat;
}

}  // namespace

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

ProcessIdentity current_process_identity() {
  const auto pid = static_cast<std::uint32_t>(::getpid());
  auto stat = read_stat_line(pid);
  return ProcessIdentity{pid, stat ? stat.value().start_time : 0};
}

bool process_has_ended(const ProcessIdentity& identity) {
  // Signal 0 only checks that the process could be signalled; only "no such
  // process" is an answer. The kernel's line is asked next, but a system
  // without /proc must not make every process look ended.
  if (identity.pid == 0 || identity.pid > static_cast<std::uint32_t>(INT_MAX))
    return true;  // no process has such an id (0 would name our own group)
  if (::kill(static_cast<pid_t>(identity.pid), 0) != 0 && errno == ESRCH)
    return true;
  auto stat = read_stat_line(identity.pid);
  if (!stat)
    return false;
  // A zombie (Z) or a process on its way out (X, x) prints nothing more.
  const char state = stat.value().state;
  if (state == 'Z' || state == 'X' || state == 'x')
    return true;
  // Start times count clock ticks since boot. After a reboot a new process
  // could have both the id and the start time of one from before; it is
  // then taken for that one until it ends, which delays, never duplicates.
  return identity.start_time != 0 && stat.value().start_time != identity.start_time;
}

}  // namespace platform
