// Whether someone types at standard input.
#pragma once

namespace platform {

// True when standard input is an interactive terminal (a console, or the
// pseudo-terminal of a terminal emulator) rather than a pipe, a file or the
// null device.
bool stdin_is_terminal();

}  // namespace platform
