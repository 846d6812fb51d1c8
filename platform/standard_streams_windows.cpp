#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

#include "platform/standard_streams.hpp"

namespace platform {

void use_binary_standard_streams() {
  for (std::FILE* stream : {stdin, stdout, stderr})
    ::_setmode(::_fileno(stream), _O_BINARY);
}

bool stdin_is_terminal() {
  return ::_isatty(::_fileno(stdin)) != 0;
}

}  // namespace platform
