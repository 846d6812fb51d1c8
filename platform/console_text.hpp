// Text for standard output and standard error. Our programs write UTF-8. A
// Windows console shows bytes in its output code page, which belongs to the
// console and to every program in it, and which is therefore never changed:
// text for a console goes to it as UTF-16 instead. A pipe, a file and every
// POSIX terminal get the bytes unchanged.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

// Writes `bytes` to `stream`. Where `stream` is a Windows console, what the
// stream still buffers goes first, then the text as UTF-16, unbuffered, in
// the console's colors of the moment; a character whose UTF-8 bytes are
// split between two writes to standard output (or error) comes out whole.
// Otherwise every byte goes through the C stream (buffered as it is), and a
// failure carries errno's error.
OsResult<void> write_text(std::FILE* stream, std::string_view bytes);

}  // namespace platform
