// Stack backtraces of the calling thread, for failure reports.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The return addresses of the calling thread's stack, innermost first,
// leaving out this function's own frame and `skip` more.
std::vector<void*> capture_backtrace(std::size_t skip = 0);

// One readable line per frame: the function's name (demangled where it can
// be) or, without symbols, the object file and offset.
std::vector<std::string> describe_frames(const std::vector<void*>& frames);

}  // namespace platform
