/*
 * Asks the descriptor itself through isatty, so redirected output counts as no terminal.
 */
#include <unistd.h>

#include "platform/console.hpp"

namespace platform {

bool stdout_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<ConsoleTextAttributes> open_stdout_console_attributes() {
  return nullptr;
}

}  // namespace platform
