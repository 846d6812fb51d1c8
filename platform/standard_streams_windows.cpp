#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "platform/standard_streams.hpp"

namespace platform {

void use_binary_standard_streams() {
  for (std::FILE* stream : {stdin, stdout, stderr})
    ::_setmode(::_fileno(stream), _O_BINARY);
}

bool stdin_is_terminal() {
  // Only a console has a console mode; _isatty would also say yes for the
  // NUL device, which is no one typing.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace platform
