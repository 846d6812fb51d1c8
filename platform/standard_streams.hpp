// The process's standard input, output and error as byte streams.
#pragma once

namespace platform {

// Makes the three standard streams of the C runtime pass bytes unchanged:
// no line-end translation either way, and a Ctrl+Z byte is data, not the
// end of input. POSIX streams are like that already.
void use_binary_standard_streams();

// True when standard input is an interactive terminal (a console, or the
// pseudo-terminal of a terminal emulator) rather than a pipe or a file.
bool stdin_is_terminal();

}  // namespace platform
