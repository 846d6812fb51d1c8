#include <windows.h>

#include <atomic>

#include "platform/stop_request.hpp"

namespace platform {
namespace {

std::atomic<bool> g_stop_requested{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI note_stop_request(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stop_requested = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_stop_requested = true;
      // The system ends the process as soon as this returns: wait here
      // while the main thread winds up. Its exit ends this thread too, and
      // the system's own time limit bounds the wait.
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void catch_stop_requests() {
  ::SetConsoleCtrlHandler(note_stop_request, TRUE);
}

bool stop_requested() {
  return g_stop_requested.load();
}

}  // namespace platform
