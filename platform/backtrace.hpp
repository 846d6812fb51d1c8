// Stack backtraces of the calling thread, for failure reports.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The return addresses of the calling thread's stack, innermost first,
// leaving out this function's own frame and `skip` more.
std::vector<void*> capture_backtrace(std::size_t skip = 0);

// A compiler-made symbol or type name as the source spells it; the name
// itself when it cannot be read.
std::string demangle(const char* symbol);

// Inside a catch block: the type of the exception being handled, as the
// source spells it ("an unknown type" where the runtime cannot tell).
std::string current_exception_type_name();

// One readable line per frame: the function's name (demangled where it can
// be) or, without symbols, the object file and offset.
std::vector<std::string> describe_frames(const std::vector<void*>& frames);

}  // namespace platform
