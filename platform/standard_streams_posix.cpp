/*
 * Asks isatty about descriptor 0, where a closed descriptor counts as no terminal, and leaves the
 * streams as they are.
 */
#include <unistd.h>

#include "platform/standard_streams.hpp"

namespace platform {

void use_binary_standard_streams() {}

bool stdin_is_terminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace platform
