#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "platform/environment_block_windows.hpp"
#include "platform/os_error_windows.hpp"
#include "platform/process.hpp"
#include "platform/random_windows.hpp"
#include "platform/timeout_error.hpp"
#include "platform/utf16_windows.hpp"
#include "platform/windows_command_line.hpp"

namespace platform {
namespace {

// A handle closed when it goes out of scope unless released.
struct OwnedHandle {
  HANDLE handle = nullptr;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle = other.release();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }
  HANDLE release() { return std::exchange(handle, nullptr); }
  void reset() {
    if (handle != nullptr)
      ::CloseHandle(std::exchange(handle, nullptr));
  }
};

bool is_usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// ---- Standard streams -------------------------------------------------------

// Text for a console goes to it as UTF-16 (console_text.hpp): the console's
// code page is the user's and that of every other program in the console,
// so it is left as it is.
void prepare_standard_stream(DWORD which, std::FILE* stream, const char* null_mode) {
  if (!is_usable(::GetStdHandle(which))) {
    const HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (is_usable(null_device))
      ::SetStdHandle(which, null_device);
  }
  // A process started without the stream has a C stream without a
  // descriptor behind it.
  if (_fileno(stream) < 0 || _get_osfhandle(_fileno(stream)) < 0) {
    if (std::freopen("NUL", null_mode, stream) == nullptr)
      return;
  }
  // Bytes pass through as written: no CRLF translation, no Ctrl-Z as the
  // end of input.
  _setmode(_fileno(stream), _O_BINARY);
}

[[maybe_unused]] const bool prepared_at_start = (prepare_process_environment(), true);

// ---- Pipes -------------------------------------------------------------------

// The parent's end of a pipe is opened for overlapped I/O, so that two
// outputs can be waited for at once and a wait can end at a deadline; the
// child's end is an ordinary handle, as programs expect of their standard
// streams. Anonymous pipes cannot be overlapped, so each pipe is a named
// pipe with a name nobody else uses, open to this machine only.
struct PipeEnds {
  OwnedHandle parent;
  OwnedHandle child;
};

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
  PipeEnds ends;
  ends.parent.handle = ::CreateNamedPipeW(
      name.c_str(),
      (parent_reads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_FIRST_PIPE_INSTANCE |
          FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBufferSize,
      kBufferSize, 0, nullptr);
  if (!is_usable(ends.parent.handle)) {
    ends.parent.handle = nullptr;
    return last_os_error();
  }
  // Inheritable: the child gets it through the explicit handle list only.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const DWORD access = parent_reads ? GENERIC_WRITE : (GENERIC_READ | FILE_WRITE_ATTRIBUTES);
  ends.child =
      OwnedHandle(::CreateFileW(name.c_str(), access, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
  if (ends.child.handle == nullptr)
    return last_os_error();
  return ends;
}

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

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

void prepare_process_environment() {
  static std::once_flag once;
  std::call_once(once, [] {
    prepare_standard_stream(STD_INPUT_HANDLE, stdin, "rb");
    prepare_standard_stream(STD_OUTPUT_HANDLE, stdout, "wb");
    prepare_standard_stream(STD_ERROR_HANDLE, stderr, "wb");
  });
}

OsResult<std::size_t> PipeReader::read(char* buffer, std::size_t size) {
  if (handle_ == kNoNativeHandle)
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  // A zero-byte message is no end of the output; only a closed pipe is.
  for (;;) {
    auto n = read_some(handle_, buffer, size);
    if (!n || n.value() != 0 || size == 0)
      return n;
    DWORD available = 0;
    if (!::PeekNamedPipe(handle_, nullptr, 0, nullptr, &available, nullptr))
      return std::size_t{0};
  }
}

OsResult<void> PipeWriter::write_all(std::string_view bytes) {
  if (handle_ == kNoNativeHandle)
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    auto n = write_some(handle_, bytes);
    if (!n)
      return n.error();
    bytes.remove_prefix(n.value());
  }
  return {};
}

namespace {

// One output being read by overlapped reads.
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
      overlapped.hEvent = event.handle;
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

}  // namespace

OsResult<BothOutputs> read_both_to_end(PipeReader* out, PipeReader* err,
                                       std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  BothOutputs result;
  PendingRead reads[2];
  PipeReader* readers[2] = {out, err};
  std::string* sinks[2] = {&result.out, &result.err};
  for (int i = 0; i < 2; ++i) {
    reads[i].open = readers[i] != nullptr && readers[i]->is_open();
    if (!reads[i].open)
      continue;
    reads[i].pipe = readers[i]->native_handle();
    reads[i].sink = sinks[i];
    reads[i].event.handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (reads[i].event.handle == nullptr)
      return last_os_error();
  }

  for (;;) {
    HANDLE events[2];
    int index_of[2];
    DWORD count = 0;
    for (int i = 0; i < 2; ++i) {
      if (auto started = reads[i].start(); !started)
        return started.error();
      if (reads[i].pending) {
        events[count] = reads[i].event.handle;
        index_of[count++] = i;
      }
    }
    if (count == 0)
      return result;
    DWORD wait_ms = INFINITE;
    if (timeout) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return timed_out_error(*timeout);
      wait_ms = left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
    }
    const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, wait_ms);
    if (woke == WAIT_TIMEOUT)
      continue;  // the deadline check above decides
    if (woke >= WAIT_OBJECT_0 + count)
      return last_os_error();
    if (auto done = reads[index_of[woke - WAIT_OBJECT_0]].finish(true); !done)
      return done.error();
  }
}

// ---- Children --------------------------------------------------------------

void Child::release_process() {
  close_native_handle(process_);
}

namespace {

ExitStatus exit_status_of(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code))
    return ExitStatus{};
  return ExitStatus{static_cast<std::int32_t>(code), true};
}

}  // namespace

OsResult<ExitStatus> Child::wait() {
  if (status_)
    return *status_;
  if (process_ == kNoNativeHandle)
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  if (::WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0)
    return last_os_error();
  status_ = exit_status_of(process_);
  return *status_;
}

OsResult<std::optional<ExitStatus>> Child::try_wait() {
  if (status_)
    return std::optional<ExitStatus>(*status_);
  if (process_ == kNoNativeHandle)
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  const DWORD state = ::WaitForSingleObject(process_, 0);
  if (state == WAIT_TIMEOUT)
    return std::optional<ExitStatus>();
  if (state != WAIT_OBJECT_0)
    return last_os_error();
  status_ = exit_status_of(process_);
  return std::optional<ExitStatus>(*status_);
}

OsResult<void> Child::kill() {
  if (status_)
    return {};
  if (process_ == kNoNativeHandle)
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  if (::TerminateProcess(process_, 1))
    return {};
  const DWORD error = ::GetLastError();
  // A process that has already ended cannot be terminated; that is no error.
  if (error == ERROR_ACCESS_DENIED && ::WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
    return {};
  return os_error_from_windows(error);
}

namespace {

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Our environment with the given variables set on top.
std::wstring child_environment(const std::vector<std::pair<std::string, std::string>>& on_top) {
  std::vector<std::wstring> inherited;
  if (wchar_t* entries = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = entries; *p != L'\0'; p += std::wcslen(p) + 1)
      inherited.emplace_back(p);
    ::FreeEnvironmentStringsW(entries);
  }
  return environment_block(std::move(inherited), on_top);
}

// The handle a child gets for one standard stream, made inheritable; none
// when this process has none to hand on.
OsResult<OwnedHandle> inheritable_copy(HANDLE handle) {
  OwnedHandle copy;
  if (!is_usable(handle))
    return copy;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy.handle, 0,
                         TRUE, DUPLICATE_SAME_ACCESS)) {
    copy.handle = nullptr;
    return last_os_error();
  }
  return copy;
}

OsResult<OwnedHandle> open_null_device(bool for_reading) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle device(::CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                   0, nullptr));
  if (device.handle == nullptr)
    return last_os_error();
  return device;
}

// The attribute list that limits what the child inherits to its three
// standard handles, whatever else is inheritable in this process at the
// moment (another thread may be starting a child of its own).
class InheritOnly {
 public:
  OsResult<void> init(std::vector<HANDLE> handles) {
    handles_ = std::move(handles);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return last_os_error();
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return last_os_error();
    }
    return {};
  }
  ~InheritOnly() {
    if (list_ != nullptr)
      ::DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// cmd.exe runs a batch file, and it splits and expands the command line by
// rules of its own (%VAR%, ^, &, |), not the C runtime's that our quoting
// follows: an argument could run commands. Windows ignores trailing dots
// and blanks of a name, so "run.bat." is a batch file too.
bool is_batch_file(const std::filesystem::path& program) {
  std::wstring name = program.filename().wstring();
  while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
    name.pop_back();
  for (const std::wstring_view suffix : {std::wstring_view(L".bat"), std::wstring_view(L".cmd")}) {
    if (name.size() > suffix.size() &&
        same_name(std::wstring_view(name).substr(name.size() - suffix.size()), suffix)) {
      return true;
    }
  }
  return false;
}

// A failed start names the program: the system's texts either carry it as
// their insert ("%1 is not a valid Win32 application") or say nothing of it.
OsError start_error(const std::filesystem::path& program, DWORD code) {
  OsError error = os_error_from_windows(code);
  const std::string shown = from_wide(program.wstring());
  if (const std::size_t insert = error.description.find("%1"); insert != std::string::npos) {
    error.description.replace(insert, 2, shown);
  } else {
    error.description = "cannot start " + shown + ": " + error.description;
  }
  return error;
}

// Every child goes into one job object of this process that kills what it
// holds when its last handle closes. Only this process holds that handle
// (it is not inheritable), so however this process ends (a return, a
// crash, TerminateProcess), the system closes it and ends every child
// still running, and their children, which a job passes on.
OsResult<HANDLE> children_job() {
  static HANDLE job_of_children = nullptr;
  static const DWORD created = [] {
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr)
      return ::GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(job);
      return error;
    }
    job_of_children = job;
    return DWORD{ERROR_SUCCESS};
  }();
  if (created != ERROR_SUCCESS)
    return os_error_from_windows(created);
  return job_of_children;
}

}  // namespace

OsResult<Child> spawn(const Command& command) {
  prepare_process_environment();
  if (is_batch_file(command.program)) {
    return OsError{std::make_error_code(std::errc::executable_format_error),
                   "cannot start " + from_wide(command.program.wstring()) +
                       ": a batch file (.bat, .cmd) runs in cmd.exe, which reads its arguments "
                       "by rules of its own, so it is not started; start a program instead"};
  }
  auto job = children_job();
  if (!job)
    return job.error();

  const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  OwnedHandle child_ends[3];
  OwnedHandle parent_ends[3];
  for (int i = 0; i < 3; ++i) {
    if (modes[i] == Stdio::Pipe) {
      auto pipe = make_pipe(/*parent_reads=*/i != 0);
      if (!pipe)
        return pipe.error();
      parent_ends[i].handle = pipe.value().parent.release();
      child_ends[i].handle = pipe.value().child.release();
    } else if (modes[i] == Stdio::Null) {
      auto device = open_null_device(i == 0);
      if (!device)
        return device.error();
      child_ends[i].handle = device.value().release();
    } else {
      auto copy = inheritable_copy(::GetStdHandle(standard[i]));
      if (!copy)
        return copy.error();
      child_ends[i].handle = copy.value().release();
    }
  }

  std::vector<HANDLE> inherited;
  for (const OwnedHandle& end : child_ends) {
    if (end.handle != nullptr)
      inherited.push_back(end.handle);
  }
  InheritOnly inherit_only;
  if (!inherited.empty()) {
    if (auto listed = inherit_only.init(inherited); !listed)
      return listed.error();
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child_ends[0].handle;
  startup.StartupInfo.hStdOutput = child_ends[1].handle;
  startup.StartupInfo.hStdError = child_ends[2].handle;
  startup.lpAttributeList = inherit_only.list();

  // The path as the system keeps it, UTF-16: its narrow form would be in
  // the ANSI code page, which cannot hold every name.
  const std::wstring program = command.program.wstring();
  std::wstring command_line = to_wide(windows_command_line(from_wide(program), command.args));
  std::wstring environment = child_environment(command.env);
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  if (startup.lpAttributeList != nullptr)
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  // The program is named exactly: no search along PATH, no shell.
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                        inherited.empty() ? FALSE : TRUE, flags, environment.data(), nullptr,
                        &startup.StartupInfo, &started)) {
    return start_error(command.program, ::GetLastError());
  }
  OwnedHandle process(started.hProcess);
  OwnedHandle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.value(), process.handle) ||
      ::ResumeThread(thread.handle) == static_cast<DWORD>(-1)) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(process.handle, 1);
    return start_error(command.program, error);
  }

  Child child;
  child.pid_ = started.dwProcessId;
  child.process_ = process.release();
  if (modes[0] == Stdio::Pipe)
    child.stdin_pipe.emplace(parent_ends[0].release());
  if (modes[1] == Stdio::Pipe)
    child.stdout_pipe.emplace(parent_ends[1].release());
  if (modes[2] == Stdio::Pipe)
    child.stderr_pipe.emplace(parent_ends[2].release());
  // The child's ends close here: only the child holds them now, so the
  // outputs end when the child (and its heirs) close them.
  return child;
}

}  // namespace platform
