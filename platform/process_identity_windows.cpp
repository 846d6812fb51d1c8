/*
 * Pairs a process id with its creation time to tell whether that process has ended.
 * process_has_ended opens the id and checks whether the process is signalled; only if it is not
 * are creation times compared, to notice an id given to a newer process. A creation time that
 * cannot be read, or a recorded 0, leaves the answer at running.
 */
#include <windows.h>

#include "platform/os_error_windows.hpp"
#include "platform/process_identity.hpp"

namespace platform {
namespace {

std::uint64_t as_number(const FILETIME& time) {
  // The high half counts in units of 2^32: high 1 and low 5 give 4294967301.
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

OsResult<std::uint64_t> creation_time(HANDLE process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
    return os_error_from_windows(::GetLastError());
  return as_number(created);
}

}  // namespace

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

ProcessIdentity current_process_identity() {
  auto created = creation_time(::GetCurrentProcess());
  return ProcessIdentity{static_cast<std::uint32_t>(::GetCurrentProcessId()),
                         created ? created.value() : 0};
}

bool process_has_ended(const ProcessIdentity& identity) {
  const HANDLE process =
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, identity.pid);
  if (process == nullptr)
    return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no process of that id
  // An ended process lingers while handles to it are open, but is then
  // signalled.
  bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  if (!ended) {
    auto created = creation_time(process);
    ended = created && identity.start_time != 0 && created.value() != identity.start_time;
  }
  ::CloseHandle(process);
  return ended;
}

}  // namespace platform
