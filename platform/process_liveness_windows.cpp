#include <windows.h>

#include "platform/process_liveness.hpp"

namespace platform {

bool process_is_running(std::uint32_t pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr)
    return ::GetLastError() != ERROR_INVALID_PARAMETER;  // no process of that id
  // An ended process lingers while handles to it are open, but is then
  // signalled. Its exit code would not tell: a process may end with the
  // code that means "still active".
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace platform
