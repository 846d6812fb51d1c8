#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/timeout_error.hpp"

extern char** environ;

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
[[maybe_unused]] const bool prepared_at_start = (prepare_process_environment(), true);

ExitStatus decode_status(int raw) {
  if (WIFEXITED(raw))
    return ExitStatus{static_cast<std::int32_t>(WEXITSTATUS(raw)), true};
  ExitStatus status;
  if (WIFSIGNALED(raw))
    status.signal = WTERMSIG(raw);
  return status;
}

}  // namespace

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

void prepare_process_environment() {
  static std::once_flag once;
  std::call_once(once, [] {
    make_standard_descriptors_open();
    ignore_if_default(SIGPIPE);
    ignore_if_default(SIGXFSZ);
  });
}

// ---- Pipes -----------------------------------------------------------------

OsResult<std::size_t> PipeReader::read(char* buffer, std::size_t size) {
  if (handle_ < 0)
    return os_error_from_errno(EBADF);
  for (;;) {
    const ssize_t n = ::read(handle_, buffer, size);
    if (n >= 0)
      return static_cast<std::size_t>(n);
    if (errno != EINTR)
      return os_error_from_errno(errno);
  }
}

OsResult<void> PipeWriter::write_all(std::string_view bytes) {
  prepare_process_environment();
  if (handle_ < 0)
    return os_error_from_errno(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return os_error_from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

OsResult<BothOutputs> read_both_to_end(PipeReader* out, PipeReader* err,
                                       std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  BothOutputs result;
  PipeReader* readers[2] = {out, err};
  std::string* sinks[2] = {&result.out, &result.err};
  bool open[2] = {out != nullptr && out->is_open(), err != nullptr && err->is_open()};
  char buffer[8192];

  while (open[0] || open[1]) {
    pollfd fds[2];
    int index_of[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i) {
      if (!open[i])
        continue;
      fds[count] = pollfd{readers[i]->native_handle(), POLLIN, 0};
      index_of[count++] = i;
    }
    int wait_ms = -1;
    if (timeout) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return timed_out_error(*timeout);
      wait_ms = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    const int ready = ::poll(fds, count, wait_ms);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      return os_error_from_errno(errno);
    }
    if (ready == 0)
      continue;  // the deadline check above decides
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0)
        continue;
      const int i = index_of[k];
      if (fds[k].revents & POLLNVAL)
        return os_error_from_errno(EBADF);
      auto n = readers[i]->read(buffer, sizeof buffer);
      if (!n)
        return n.error();
      if (n.value() == 0) {
        open[i] = false;
      } else {
        sinks[i]->append(buffer, n.value());
      }
    }
  }
  return result;
}

// ---- Children --------------------------------------------------------------

// A process id holds no resource of its own here.
void Child::release_process() {}

OsResult<ExitStatus> Child::wait() {
  if (status_)
    return *status_;
  if (pid_ < 0)
    return os_error_from_errno(ECHILD);
  int raw = 0;
  for (;;) {
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &raw, 0);
    if (r >= 0)
      break;
    if (errno != EINTR)
      return os_error_from_errno(errno);
  }
  status_ = decode_status(raw);
  return *status_;
}

OsResult<std::optional<ExitStatus>> Child::try_wait() {
  if (status_)
    return std::optional<ExitStatus>(*status_);
  if (pid_ < 0)
    return os_error_from_errno(ECHILD);
  int raw = 0;
  for (;;) {
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &raw, WNOHANG);
    if (r == 0)
      return std::optional<ExitStatus>();
    if (r > 0)
      break;
    if (errno != EINTR)
      return os_error_from_errno(errno);
  }
  status_ = decode_status(raw);
  return std::optional<ExitStatus>(*status_);
}

OsResult<void> Child::kill() {
  // Once waited for, the id may belong to another process by now.
  if (status_)
    return {};
  if (pid_ < 0)
    return os_error_from_errno(ECHILD);
  if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0)
    return os_error_from_errno(errno);
  return {};
}

namespace {

// Both ends of every pipe made for one spawn; whatever is still held at the
// end is closed.
struct SpawnPipes {
  int ends[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  ~SpawnPipes() {
    for (auto& pair : ends) {
      close_native_handle(pair[0]);
      close_native_handle(pair[1]);
    }
  }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  bool ready = false;
  ~FileActions() {
    if (ready)
      posix_spawn_file_actions_destroy(&actions);
  }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  bool ready = false;
  ~SpawnAttributes() {
    if (ready)
      posix_spawnattr_destroy(&attributes);
  }
};

bool same_name(const std::string& entry, const std::string& name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& on_top) {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    entries.emplace_back(*e);
  for (const auto& pair : on_top) {
    const std::string& name = pair.first;
    std::erase_if(entries, [&](const std::string& entry) { return same_name(entry, name); });
    entries.push_back(name + "=" + pair.second);
  }
  return entries;
}

}  // namespace

OsResult<Child> spawn(const Command& command) {
  prepare_process_environment();

  const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  SpawnPipes pipes;
  FileActions actions;
  if (const int e = posix_spawn_file_actions_init(&actions.actions); e != 0) {
    return os_error_from_errno(e);
  }
  actions.ready = true;

  for (int fd = 0; fd < 3; ++fd) {
    int e = 0;
    if (modes[fd] == Stdio::Pipe) {
      if (::pipe2(pipes.ends[fd], O_CLOEXEC) != 0)
        return os_error_from_errno(errno);
      // For stdin the child reads from [0]; for the outputs it writes to [1].
      const int child_end = fd == 0 ? pipes.ends[fd][0] : pipes.ends[fd][1];
      e = posix_spawn_file_actions_adddup2(&actions.actions, child_end, fd);
    } else if (modes[fd] == Stdio::Null) {
      e = posix_spawn_file_actions_addopen(&actions.actions, fd, "/dev/null",
                                           fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (e != 0)
      return os_error_from_errno(e);
  }

  SpawnAttributes attributes;
  if (const int e = posix_spawnattr_init(&attributes.attributes); e != 0) {
    return os_error_from_errno(e);
  }
  attributes.ready = true;
  // The child starts with no blocked signals and with the default action for
  // a broken pipe, whatever this process (or the spawning thread) uses.
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes.attributes, &default_signals);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const std::string program = command.program.string();
  std::vector<std::string> arg_texts;
  arg_texts.reserve(command.args.size() + 1);
  arg_texts.push_back(program);
  for (const auto& a : command.args)
    arg_texts.push_back(a);
  std::vector<char*> argv;
  for (auto& a : arg_texts)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_texts = child_environment(command.env);
  std::vector<char*> envp;
  for (auto& e : env_texts)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (const int e = posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes,
                                argv.data(), envp.data());
      e != 0) {
    return os_error_from_errno(e);
  }

  Child child;
  child.pid_ = pid;
  if (modes[0] == Stdio::Pipe)
    child.stdin_pipe.emplace(std::exchange(pipes.ends[0][1], -1));
  if (modes[1] == Stdio::Pipe)
    child.stdout_pipe.emplace(std::exchange(pipes.ends[1][0], -1));
  if (modes[2] == Stdio::Pipe)
    child.stderr_pipe.emplace(std::exchange(pipes.ends[2][0], -1));
  // The child's own ends are closed here by SpawnPipes: only the child holds
  // them now, so the outputs end when the child (and its heirs) close them.
  return child;
}

}  // namespace platform
