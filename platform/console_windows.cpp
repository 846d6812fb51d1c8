/*
 * Queries the Win32 console behind standard output, fetching the handle anew on each call so that
 * a replaced one is noticed. Whether GetConsoleMode succeeds decides what counts as a console.
 */
#include <windows.h>

#include "platform/console.hpp"
#include "platform/terminal_pipe_windows.hpp"

namespace platform {
namespace {

HANDLE stdout_handle() {
  return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

class StdoutConsoleAttributes : public ConsoleTextAttributes {
 public:
  std::optional<std::uint16_t> read() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(stdout_handle(), &info))
      return std::nullopt;
    return static_cast<std::uint16_t>(info.wAttributes);
  }

  std::error_code apply(std::uint16_t attributes) override {
    const HANDLE out = stdout_handle();
    // Output that goes to a file or a pipe has no attributes to set.
    if (!is_console(out))
      return {};
    if (!::SetConsoleTextAttribute(out, attributes))
      return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    return {};
  }
};

}  // namespace

bool stdout_is_terminal() {
  const HANDLE out = stdout_handle();
  // A terminal emulator may be connected through a pipe, on which GetConsoleMode fails, hence the
  // second check.
  return is_console(out) || is_terminal_emulator_pipe(out);
}

std::unique_ptr<ConsoleTextAttributes> open_stdout_console_attributes() {
  // Not null even when output is redirected: read then gives none.
  return std::make_unique<StdoutConsoleAttributes>();
}

}  // namespace platform
