// Child processes: started from a program path and an argument list (never
// through a shell), with the parent's environment plus variables set on top
// and each standard stream inherited, a pipe or empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/pipe.hpp"

namespace platform {

enum class Stdio { Inherit, Pipe, Null };

struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Set on top of the inherited environment, in order (a later pair wins).
  std::vector<std::pair<std::string, std::string>> env;
  Stdio stdin_mode = Stdio::Inherit;
  Stdio stdout_mode = Stdio::Inherit;
  Stdio stderr_mode = Stdio::Inherit;
  // The child is ended (SIGKILL) when this process ends, however it ends:
  // a SIGKILL or SIGTERM sent to this process alone leaves no child behind.
  // On Linux the tie is to the THREAD that calls spawn, not only to the
  // process: the child is killed as soon as that thread ends, so start such
  // a child from a thread that lives at least as long as the child should
  // (the thread that also waits for it). On Windows every child is tied to
  // the process this way whatever this says (see spawn), and never to a
  // thread; other systems start the child without the tie.
  bool end_with_parent = false;
};

struct ExitStatus {
  // The exit code, or -1 when the child was ended without one (from
  // outside, as a signal ends a process on POSIX systems).
  std::int32_t code = -1;
  bool has_code = false;
  // The system's own record of the end, opaque outside the platform layer:
  // the wait status on POSIX systems (whose signal process_posix.hpp
  // reads), 0 on Windows, where every end has a code.
  int native = 0;
};

// A started child. Releasing it neither stops nor waits for the process;
// it only closes the pipe ends still held.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept
      : stdin_pipe(std::move(other.stdin_pipe)),
        stdout_pipe(std::move(other.stdout_pipe)),
        stderr_pipe(std::move(other.stderr_pipe)),
        pid_(std::exchange(other.pid_, -1)),
        process_(std::move(other.process_)),
        status_(other.status_) {}
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() = default;

  std::int64_t id() const { return pid_; }

  // The pipes of the streams started as Stdio::Pipe, until taken.
  std::optional<PipeWriter> stdin_pipe;
  std::optional<PipeReader> stdout_pipe;
  std::optional<PipeReader> stderr_pipe;

  // Waits for the child to exit.
  OsResult<ExitStatus> wait();
  // Asks whether the child has exited, without blocking.
  OsResult<std::optional<ExitStatus>> try_wait();
  // Ends the child forcibly. A child already waited for is left alone.
  OsResult<void> kill();

 private:
  friend OsResult<Child> spawn(const Command& command);
  std::int64_t pid_ = -1;
  // Where the system names processes by handle (Windows): the process's.
  OwnedHandle process_;
  std::optional<ExitStatus> status_;
};

// Starts `command`. On Windows every child goes into a job object of this
// process that ends it, and whatever it started, when this process ends
// however it ends; a batch file (.bat, .cmd) is refused, since cmd.exe
// reads its arguments by rules of its own; a failure names the program.
OsResult<Child> spawn(const Command& command);

}  // namespace platform
