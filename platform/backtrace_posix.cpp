/*
 * Captures raw return addresses first and turns them into text in a separate step, so symbol
 * lookup is needed only when a trace is printed.
 */
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>

#include "platform/backtrace.hpp"

namespace platform {
namespace {

// Deeper stacks lose their outermost frames.
constexpr int kMaxFrames = 128;

std::string hex(const void* address) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", address);
  return buffer;
}

}  // namespace

// With `skip` 2 the copy starts at index 3; a skip beyond the captured depth gives an empty
// result.
std::vector<void*> capture_backtrace(std::size_t skip) {
  void* raw[kMaxFrames];
  const int count = ::backtrace(raw, kMaxFrames);
  std::vector<void*> frames;
  // Frame 0 is this function.
  for (int i = 1 + static_cast<int>(skip); i < count; ++i)
    frames.push_back(raw[i]);
  return frames;
}

std::vector<std::string> describe_frames(const std::vector<void*>& frames) {
  std::vector<std::string> lines;
  lines.reserve(frames.size());
  for (void* frame : frames) {
    // Zeroed so that a failed lookup leaves the file name null and reaches the plain address
    // branch.
    Dl_info info{};
    std::string line;
    if (::dladdr(frame, &info) != 0 && info.dli_sname != nullptr) {
      line = demangle(info.dli_sname);
    } else if (info.dli_fname != nullptr) {
      const auto base = reinterpret_cast<const char*>(info.dli_fbase);
      // Relative to where the object was loaded: base 0x1000 and frame 0x1234 give 0x234, whatever
      // address the loader chose.
      const auto offset = static_cast<const char*>(frame) - base;
      line = std::string(info.dli_fname) + "+" + hex(reinterpret_cast<void*>(offset));
    } else {
      line = hex(frame);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace platform
