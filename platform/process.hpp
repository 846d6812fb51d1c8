// Child processes: started from a program path and an argument list (never
// through a shell), with the parent's environment plus variables set on top
// and each standard stream inherited, a pipe or empty.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"

namespace platform {

// The id of the running process.
std::uint32_t current_process_id();

// Makes sure the three standard streams are open (on the null device when
// they were closed at start), that they pass bytes through unchanged (no
// line-end translation), and that writing to a closed pipe, or past the
// file-size limit of the process (`ulimit -f`), is an error value instead
// of a signal that ends the process. Runs once, the first time it is called: the
// platform layer calls it during static initialisation and again from
// spawn (and, on POSIX, PipeWriter::write_all) in case they run before
// that; program entries call it first thing. Safe to call from anywhere.
void prepare_process_environment();

// The read end of a pipe from a child. Move-only; closes on destruction.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(NativeHandle handle) : handle_(handle) {}
  PipeReader(PipeReader&& other) noexcept
      : handle_(std::exchange(other.handle_, kNoNativeHandle)) {}
  PipeReader& operator=(PipeReader&& other) noexcept;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { close(); }

  bool is_open() const { return handle_ != kNoNativeHandle; }
  NativeHandle native_handle() const { return handle_; }
  // Reads at most `size` bytes; 0 means end of the output.
  OsResult<std::size_t> read(char* buffer, std::size_t size);
  // Reads to the end. With a timeout, an output that has not ended by then
  // is an error with code std::errc::timed_out.
  OsResult<std::string> read_to_end(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  void close();

 private:
  NativeHandle handle_ = kNoNativeHandle;
};

// The write end of a pipe to a child. Move-only; closes on destruction.
class PipeWriter {
 public:
  PipeWriter() = default;
  explicit PipeWriter(NativeHandle handle) : handle_(handle) {}
  PipeWriter(PipeWriter&& other) noexcept
      : handle_(std::exchange(other.handle_, kNoNativeHandle)) {}
  PipeWriter& operator=(PipeWriter&& other) noexcept;
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;
  ~PipeWriter() { close(); }

  bool is_open() const { return handle_ != kNoNativeHandle; }
  // Writes every byte or fails; a reader that has gone away is an error
  // (broken pipe), never a signal.
  OsResult<void> write_all(std::string_view bytes);
  void close();

 private:
  NativeHandle handle_ = kNoNativeHandle;
};

// Reads two outputs to their ends at the same time, so a child that floods
// one of them never stalls on it while the other is being read. A missing
// (null) reader counts as an empty output. With a timeout, outputs that have
// not both ended by then are an error with code std::errc::timed_out.
struct BothOutputs {
  std::string out;
  std::string err;
};
OsResult<BothOutputs> read_both_to_end(
    PipeReader* out, PipeReader* err,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Reads `reader` to its end on a background thread of its own and throws
// the bytes away, so a child never stalls on an output nobody wants.
void discard_in_background(PipeReader reader);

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
  // The exit code, or -1 when the child ended without one (by a signal).
  std::int32_t code = -1;
  bool has_code = false;
  // The signal that ended the child, or 0 (always 0 on Windows).
  int signal = 0;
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
        process_(std::exchange(other.process_, kNoNativeHandle)),
        status_(other.status_) {}
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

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
  // Lets go of what the system gave for the process (a handle on Windows).
  void release_process();
  std::int64_t pid_ = -1;
  // Where the system names processes by handle (Windows): the process's.
  NativeHandle process_ = kNoNativeHandle;
  std::optional<ExitStatus> status_;
};

// Starts `command`. On Windows every child goes into a job object of this
// process that ends it, and whatever it started, when this process ends
// however it ends; a batch file (.bat, .cmd) is refused, since cmd.exe
// reads its arguments by rules of its own; a failure names the program.
OsResult<Child> spawn(const Command& command);

}  // namespace platform
