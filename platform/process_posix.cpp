#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "platform/process_posix.hpp"
#include "platform/process_steps.hpp"

extern char** environ;

namespace platform {
namespace {

ExitStatus decode_status(int raw) {
  ExitStatus status;
  status.native = raw;
  if (WIFEXITED(raw)) {
    status.code = static_cast<std::int32_t>(WEXITSTATUS(raw));
    status.has_code = true;
  }
  return status;
}

}  // namespace

int ending_signal(const ExitStatus& status) {
  return !status.has_code && WIFSIGNALED(status.native) ? WTERMSIG(status.native) : 0;
}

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

// The program's path, its argument vector and its environment, as exec
// takes them; the pointers point into the texts held here.
struct ExecTexts {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit ExecTexts(const Command& command)
      : program(command.program.string()), env(child_environment(command.env)) {
    args.reserve(command.args.size() + 1);
    args.push_back(program);
    args.insert(args.end(), command.args.begin(), command.args.end());
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  ExecTexts(const ExecTexts&) = delete;
  ExecTexts& operator=(const ExecTexts&) = delete;
};

// Everything the child needs between fork and exec, made before the fork:
// the child may only make calls that are safe in a copy of a multithreaded
// process (no allocation, no locks).
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const NativeHandle* standard;  // what becomes descriptor 0, 1, 2; -1 to inherit
  int exec_error;                // write end of the error pipe
  bool end_with_parent;
  pid_t parent;
};

[[noreturn]] void report_and_exit(int error_pipe, int error) {
  // Nothing to do if the report cannot be written: the parent then sees
  // the child exit with 127 and no error.
  [[maybe_unused]] const ssize_t ignored = ::write(error_pipe, &error, sizeof error);
  ::_exit(127);
}

// The program starts with the default action for every signal this
// process catches (exec would reset those anyway, but a signal let through
// below must not run this process's handler in the child), for a broken
// pipe and for a file too large, and with no signal blocked.
void reset_signals_for_exec() {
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
  reset_signals_for_exec();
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

// The child's end of the error pipe closes at its exec (or its exit): end
// of input means the program runs, four bytes why it could not (0: it runs).
int read_exec_error(int error_pipe) {
  int child_error = 0;
  std::size_t got = 0;
  while (got < sizeof child_error) {
    const ssize_t n =
        ::read(error_pipe, reinterpret_cast<char*>(&child_error) + got, sizeof child_error - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got == sizeof child_error ? child_error : 0;
}

void wait_for_failed_child(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

namespace steps {

// The child keeps the descriptor it finds at its start.
OsResult<OwnedHandle> inherited_stream(int) {
  return OwnedHandle();
}

OsResult<OwnedHandle> open_null_device(bool) {
  const int device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (device < 0)
    return os_error_from_errno(errno);
  return OwnedHandle(device);
}

// Started by fork and exec rather than posix_spawn: only a child of our own
// can tie its life to ours (the parent-death signal) before the program
// runs.
OsResult<StartedProcess> start_process(const Command& command, const NativeHandle streams[3]) {
  auto error_pipe = make_pipe(/*parent_reads=*/true);
  if (!error_pipe)
    return error_pipe.error();
  const ExecTexts texts(command);
  const ChildPlan plan{
      texts.program.c_str(),          texts.argv.data(),       texts.envp.data(), streams,
      error_pipe.value().child.get(), command.end_with_parent, ::getpid()};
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
  error_pipe.value().child.reset();
  if (const int child_error = read_exec_error(error_pipe.value().parent.get()); child_error != 0) {
    wait_for_failed_child(pid);
    return os_error_from_errno(child_error);
  }
  StartedProcess started;
  started.id = pid;
  return started;
}

}  // namespace steps

}  // namespace platform
