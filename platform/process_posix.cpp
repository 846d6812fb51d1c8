#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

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

// Every descriptor made for one spawn (all close-on-exec): both ends of each
// pipe, the null device, and the pipe on which a child that cannot run its
// program reports why. Whatever is still held at the end is closed.
struct SpawnDescriptors {
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  int null_device = -1;
  int exec_error[2] = {-1, -1};
  ~SpawnDescriptors() {
    for (auto& pair : pipes) {
      close_native_handle(pair[0]);
      close_native_handle(pair[1]);
    }
    close_native_handle(null_device);
    close_native_handle(exec_error[0]);
    close_native_handle(exec_error[1]);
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

// Everything the child needs between fork and exec, made before the fork:
// the child may only make calls that are safe in a copy of a multithreaded
// process (no allocation, no locks).
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  int standard[3];  // what becomes descriptor 0, 1, 2; -1 to inherit
  int exec_error;   // write end of the error pipe
  bool end_with_parent;
  pid_t parent;
};

[[noreturn]] void report_and_exit(int error_pipe, int error) {
  // Nothing to do if the report cannot be written: the parent then sees
  // the child exit with 127 and no error.
  [[maybe_unused]] const ssize_t ignored = ::write(error_pipe, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  if (plan.end_with_parent) {
#if defined(__linux__)
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
      report_and_exit(plan.exec_error, errno);
    // The parent may have ended before the tie was made; its signal would
    // then never come.
    if (::getppid() != plan.parent)
      ::_exit(127);
#endif
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (plan.standard[fd] >= 0 && ::dup2(plan.standard[fd], fd) < 0)
      report_and_exit(plan.exec_error, errno);
  }
  // The program starts with the default action for every signal this
  // process catches (exec would reset those anyway, but a signal let
  // through below must not run this process's handler in the child), for a
  // broken pipe and for a file too large, and with no signal blocked.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL)
      continue;
    // Other ignored signals stay ignored, as exec keeps them.
    if (current.sa_handler == SIG_IGN && signal != SIGPIPE && signal != SIGXFSZ)
      continue;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.program, plan.argv, plan.envp);
  report_and_exit(plan.exec_error, errno);
}

// Blocks every signal on the calling thread while it lives, so that the
// child of a fork starts with no handler of this process able to run.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

void wait_for_failed_child(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Started by fork and exec rather than posix_spawn: only a child of our own
// can tie its life to ours (the parent-death signal) before the program
// runs.
OsResult<Child> spawn(const Command& command) {
  prepare_process_environment();

  const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  SpawnDescriptors fds;
  ChildPlan plan{};
  for (int fd = 0; fd < 3; ++fd) {
    plan.standard[fd] = -1;
    if (modes[fd] == Stdio::Pipe) {
      if (::pipe2(fds.pipes[fd], O_CLOEXEC) != 0)
        return os_error_from_errno(errno);
      // For stdin the child reads from [0]; for the outputs it writes to [1].
      plan.standard[fd] = fd == 0 ? fds.pipes[fd][0] : fds.pipes[fd][1];
    } else if (modes[fd] == Stdio::Null) {
      if (fds.null_device < 0) {
        fds.null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fds.null_device < 0)
          return os_error_from_errno(errno);
      }
      plan.standard[fd] = fds.null_device;
    }
  }
  if (::pipe2(fds.exec_error, O_CLOEXEC) != 0)
    return os_error_from_errno(errno);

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

  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.exec_error = fds.exec_error[1];
  plan.end_with_parent = command.end_with_parent;
  plan.parent = ::getpid();

  pid_t pid = -1;
  int fork_error = 0;
  {
    const AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0)
      run_child(plan);
    fork_error = errno;
  }
  if (pid < 0)
    return os_error_from_errno(fork_error);

  // The child's end of the error pipe closes at its exec (or its exit):
  // end of input means the program runs, four bytes why it could not.
  close_native_handle(fds.exec_error[1]);
  int child_error = 0;
  std::size_t got = 0;
  while (got < sizeof child_error) {
    const ssize_t n = ::read(fds.exec_error[0], reinterpret_cast<char*>(&child_error) + got,
                             sizeof child_error - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (got == sizeof child_error) {
    wait_for_failed_child(pid);
    return os_error_from_errno(child_error);
  }

  Child child;
  child.pid_ = pid;
  if (modes[0] == Stdio::Pipe)
    child.stdin_pipe.emplace(std::exchange(fds.pipes[0][1], -1));
  if (modes[1] == Stdio::Pipe)
    child.stdout_pipe.emplace(std::exchange(fds.pipes[1][0], -1));
  if (modes[2] == Stdio::Pipe)
    child.stderr_pipe.emplace(std::exchange(fds.pipes[2][0], -1));
  // The child's own ends are closed here by SpawnDescriptors: only the child
  // holds them now, so the outputs end when the child (and its heirs) close
  // them.
  return child;
}

}  // namespace platform
