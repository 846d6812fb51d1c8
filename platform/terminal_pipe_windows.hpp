// The terminal of MSYS2 and Cygwin programs on Windows. Included by Windows
// implementation files only.
#pragma once

namespace platform {

// Whether `handle` (a HANDLE) is the pseudo-terminal that a terminal
// emulator of the MSYS2 and Cygwin world (mintty among them) gives its
// programs: a named pipe named "\msys-<hex>-ptyN-from-master" (input) or
// "...-to-master" (output), or the same with "\cygwin-".
bool is_terminal_emulator_pipe(void* handle);

}  // namespace platform
