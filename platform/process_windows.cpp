#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/environment_block_windows.hpp"
#include "platform/os_error_windows.hpp"
#include "platform/process.hpp"
#include "platform/process_steps.hpp"
#include "platform/utf16_windows.hpp"
#include "platform/windows_command_line.hpp"

namespace platform {
namespace {

ExitStatus exit_status_of(HANDLE process) {
  ExitStatus status;
  DWORD code = 0;
  if (::GetExitCodeProcess(process, &code)) {
    status.code = static_cast<std::int32_t>(code);
    status.has_code = true;
  }
  return status;
}

}  // namespace

OsResult<ExitStatus> Child::wait() {
  if (status_)
    return *status_;
  if (!process_.is_open())
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0)
    return last_os_error();
  status_ = exit_status_of(process_.get());
  return *status_;
}

OsResult<std::optional<ExitStatus>> Child::try_wait() {
  if (status_)
    return std::optional<ExitStatus>(*status_);
  if (!process_.is_open())
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  const DWORD state = ::WaitForSingleObject(process_.get(), 0);
  if (state == WAIT_TIMEOUT)
    return std::optional<ExitStatus>();
  if (state != WAIT_OBJECT_0)
    return last_os_error();
  status_ = exit_status_of(process_.get());
  return std::optional<ExitStatus>(*status_);
}

OsResult<void> Child::kill() {
  if (status_)
    return {};
  if (!process_.is_open())
    return os_error_from_windows(ERROR_INVALID_HANDLE);
  if (::TerminateProcess(process_.get(), 1))
    return {};
  const DWORD error = ::GetLastError();
  // A process that has already ended cannot be terminated; that is no error.
  if (error == ERROR_ACCESS_DENIED && ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0)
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

// Starts the program suspended, with `streams` as its standard handles and
// no other handle inherited.
OsResult<PROCESS_INFORMATION> start_suspended(const Command& command,
                                              const NativeHandle streams[3]) {
  std::vector<HANDLE> inherited;
  for (int i = 0; i < 3; ++i) {
    if (streams[i] != kNoNativeHandle)
      inherited.push_back(streams[i]);
  }
  InheritOnly inherit_only;
  if (!inherited.empty()) {
    if (auto listed = inherit_only.init(inherited); !listed)
      return listed.error();
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams[0];
  startup.StartupInfo.hStdOutput = streams[1];
  startup.StartupInfo.hStdError = streams[2];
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
  return started;
}

}  // namespace

namespace steps {

// The handle a child gets for one standard stream, made inheritable; none
// when this process has none to hand on.
OsResult<OwnedHandle> inherited_stream(int index) {
  const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const HANDLE handle = ::GetStdHandle(standard[index]);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return OwnedHandle();
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return last_os_error();
  }
  return OwnedHandle(copy);
}

OsResult<OwnedHandle> open_null_device(bool for_reading) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE device =
      ::CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE)
    return last_os_error();
  return OwnedHandle(device);
}

OsResult<StartedProcess> start_process(const Command& command, const NativeHandle streams[3]) {
  if (is_batch_file(command.program)) {
    return OsError{std::make_error_code(std::errc::executable_format_error),
                   "cannot start " + from_wide(command.program.wstring()) +
                       ": a batch file (.bat, .cmd) runs in cmd.exe, which reads its arguments "
                       "by rules of its own, so it is not started; start a program instead"};
  }
  auto job = children_job();
  if (!job)
    return job.error();
  auto started = start_suspended(command, streams);
  if (!started)
    return started.error();
  StartedProcess process;
  process.id = started.value().dwProcessId;
  process.handle.reset(started.value().hProcess);
  const OwnedHandle thread(started.value().hThread);
  if (!::AssignProcessToJobObject(job.value(), process.handle.get()) ||
      ::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(process.handle.get(), 1);
    return start_error(command.program, error);
  }
  return process;
}

}  // namespace steps

}  // namespace platform
