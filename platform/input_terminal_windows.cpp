#include <windows.h>

#include "platform/input_terminal.hpp"

namespace platform {

bool stdin_is_terminal() {
  // Only a console has a console mode; _isatty would also say yes for the
  // NUL device, which is no one typing.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace platform
