/*
 * Asks isatty about the standard input descriptor, without reading from it.
 */
#include <unistd.h>

#include "platform/input_terminal.hpp"

namespace platform {

bool stdin_is_terminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace platform
