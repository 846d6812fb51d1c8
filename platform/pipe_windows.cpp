#include <windows.h>

#include <atomic>
#include <climits>
#include <string>

#include "platform/os_error_windows.hpp"
#include "platform/pipe.hpp"
#include "platform/process_steps.hpp"
#include "platform/random_windows.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

bool is_end_of_pipe(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

DWORD clamp_size(std::size_t size) {
  constexpr std::size_t kMax = 1u << 30;
  return static_cast<DWORD>(size < kMax ? size : kMax);
}

// Waits for an overlapped transfer that ReadFile or WriteFile started (or
// failed to start) to its end.
OsResult<std::size_t> finish_transfer(HANDLE handle, OVERLAPPED& overlapped, BOOL started,
                                      bool reading) {
  DWORD done = 0;
  if ((started || ::GetLastError() == ERROR_IO_PENDING) &&
      ::GetOverlappedResult(handle, &overlapped, &done, TRUE)) {
    return static_cast<std::size_t>(done);
  }
  const DWORD error = ::GetLastError();
  if (reading && is_end_of_pipe(error))
    return std::size_t{0};
  return os_error_from_windows(error);
}

OsResult<std::size_t> read_some(HANDLE handle, char* buffer, std::size_t size) {
  OVERLAPPED overlapped{};
  const BOOL started = ::ReadFile(handle, buffer, clamp_size(size), nullptr, &overlapped);
  return finish_transfer(handle, overlapped, started, true);
}

OsResult<std::size_t> write_some(HANDLE handle, std::string_view bytes) {
  OVERLAPPED overlapped{};
  const BOOL started =
      ::WriteFile(handle, bytes.data(), clamp_size(bytes.size()), nullptr, &overlapped);
  return finish_transfer(handle, overlapped, started, false);
}

}  // namespace

OsResult<std::size_t> PipeReader::read(char* buffer, std::size_t size) {
  if (!handle_.is_open())
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  // A zero-byte message is no end of the output; only a closed pipe is.
  for (;;) {
    auto n = read_some(handle_.get(), buffer, size);
    if (!n || n.value() != 0 || size == 0)
      return n;
    DWORD available = 0;
    if (!::PeekNamedPipe(handle_.get(), nullptr, 0, nullptr, &available, nullptr))
      return std::size_t{0};
  }
}

OsResult<void> PipeWriter::write_all(std::string_view bytes) {
  if (!handle_.is_open())
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    auto n = write_some(handle_.get(), bytes);
    if (!n)
      return n.error();
    bytes.remove_prefix(n.value());
  }
  return {};
}

namespace steps {

// The parent's end of a pipe is opened for overlapped I/O, so that two
// outputs can be waited for at once and a wait can end at a deadline; the
// child's end is an ordinary handle, as programs expect of their standard
// streams. Anonymous pipes cannot be overlapped, so each pipe is a named
// pipe with a name nobody else uses, open to this machine only.
OsResult<PipeEnds> make_pipe(bool parent_reads) {
  // A name nobody can guess, so nobody can connect to the pipe before the
  // child does; the first-instance flag makes sure it is ours.
  static std::atomic<unsigned long> serial{0};
  auto random = random_name_characters(16);
  if (!random)
    return random.error();
  const std::wstring name = L"\\\\.\\pipe\\platform-pipe." +
                            std::to_wstring(::GetCurrentProcessId()) + L"." +
                            std::to_wstring(serial.fetch_add(1)) + L"." + to_wide(random.value());
  constexpr DWORD kBufferSize = 64 * 1024;
  const HANDLE parent = ::CreateNamedPipeW(
      name.c_str(),
      (parent_reads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_FIRST_PIPE_INSTANCE |
          FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBufferSize,
      kBufferSize, 0, nullptr);
  if (parent == INVALID_HANDLE_VALUE)
    return last_os_error();
  PipeEnds ends;
  ends.parent.reset(parent);
  // Inheritable: the child gets it through the explicit handle list only.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const DWORD access = parent_reads ? GENERIC_WRITE : (GENERIC_READ | FILE_WRITE_ATTRIBUTES);
  const HANDLE child =
      ::CreateFileW(name.c_str(), access, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (child == INVALID_HANDLE_VALUE)
    return last_os_error();
  ends.child.reset(child);
  return ends;
}

// One output being read by overlapped reads. Named outside an anonymous
// namespace: OutputWatch::State, which has external linkage, holds two.
struct PendingRead {
  HANDLE pipe = nullptr;
  std::string* sink = nullptr;
  OVERLAPPED overlapped{};
  OwnedHandle event;
  bool open = false;
  bool pending = false;
  char buffer[8192];

  // A read still in flight when the caller leaves would write into freed
  // memory: cancel it and wait until the system has let go of the buffer.
  ~PendingRead() {
    if (!pending)
      return;
    ::CancelIoEx(pipe, &overlapped);
    DWORD ignored = 0;
    ::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
  }

  // Starts reads until one is in flight or the output has ended; data that
  // arrives at once is appended right away.
  OsResult<void> start() {
    while (open && !pending) {
      overlapped = OVERLAPPED{};
      overlapped.hEvent = event.get();
      if (::ReadFile(pipe, buffer, sizeof buffer, nullptr, &overlapped)) {
        if (auto done = finish(false); !done)
          return done;
        continue;
      }
      const DWORD error = ::GetLastError();
      if (error == ERROR_IO_PENDING) {
        pending = true;
      } else if (is_end_of_pipe(error)) {
        open = false;
      } else {
        return os_error_from_windows(error);
      }
    }
    return {};
  }

  // Takes the result of the read that completed.
  OsResult<void> finish(bool was_pending) {
    DWORD done = 0;
    const BOOL ok = ::GetOverlappedResult(pipe, &overlapped, &done, FALSE);
    if (was_pending)
      pending = false;
    if (!ok) {
      const DWORD error = ::GetLastError();
      if (is_end_of_pipe(error)) {
        open = false;
        return {};
      }
      return os_error_from_windows(error);
    }
    sink->append(buffer, done);
    return {};
  }
};

struct OutputWatch::State {
  PendingRead reads[2];
  int count = 0;
};

OutputWatch::OutputWatch() : state_(std::make_unique<State>()) {}
OutputWatch::~OutputWatch() = default;

OsResult<void> OutputWatch::add(PipeReader& reader, std::string& into) {
  PendingRead& read = state_->reads[state_->count++];
  read.pipe = reader.native_handle();
  read.sink = &into;
  read.open = true;
  read.event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!read.event.is_open()) {
    read.open = false;
    return last_os_error();
  }
  return {};
}

// Starts a read on every open output that has none in flight.
OsResult<bool> OutputWatch::arm() {
  bool any_pending = false;
  for (int i = 0; i < state_->count; ++i) {
    if (auto started = state_->reads[i].start(); !started)
      return started.error();
    any_pending = any_pending || state_->reads[i].pending;
  }
  return any_pending;
}

OsResult<void> OutputWatch::wait_and_read(std::optional<std::chrono::milliseconds> wait) {
  HANDLE events[2];
  int index_of[2];
  DWORD count = 0;
  for (int i = 0; i < state_->count; ++i) {
    if (state_->reads[i].pending) {
      events[count] = state_->reads[i].event.get();
      index_of[count++] = i;
    }
  }
  const DWORD wait_ms = !wait ? INFINITE
                        : wait->count() >= static_cast<long long>(INFINITE)
                            ? INFINITE - 1
                            : static_cast<DWORD>(wait->count());
  const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, wait_ms);
  if (woke == WAIT_TIMEOUT)
    return {};
  if (woke >= WAIT_OBJECT_0 + count)
    return last_os_error();
  return state_->reads[index_of[woke - WAIT_OBJECT_0]].finish(true);
}

}  // namespace steps

}  // namespace platform
