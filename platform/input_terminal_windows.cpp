#include <windows.h>

#include "platform/input_terminal.hpp"
#include "platform/terminal_pipe_windows.hpp"

namespace platform {

bool stdin_is_terminal() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  // Only a console has a console mode; _isatty would also say yes for the
  // NUL device, which is no one typing. mintty and its kind give their
  // programs a named pipe instead, which is someone typing all the same.
  DWORD mode = 0;
  return ::GetConsoleMode(input, &mode) != 0 || is_terminal_emulator_pipe(input);
}

}  // namespace platform
