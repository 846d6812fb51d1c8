// Standard input read as what it is: bytes from a pipe, a file or a POSIX
// terminal; from a Windows console, the text typed there.
#pragma once

#include <cstddef>
#include <string>

#include "platform/os_error.hpp"

namespace platform {

// Reads standard input to its end, or until more than `limit` bytes have
// come (then it stops with what it has, more than `limit`, so that the
// caller can tell). A Windows console is read as UTF-16 and returned as
// UTF-8, so typed text is whole whatever the console's code page; there each
// Enter ("\r\n") comes out as "\n", and Ctrl+Z ends the input, as a console
// user expects.
OsResult<std::string> read_standard_input(std::size_t limit);

}  // namespace platform
