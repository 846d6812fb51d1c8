// The parts of child processes that read the same on every system.
#include <thread>

#include "platform/process.hpp"

namespace platform {

OsResult<std::string> PipeReader::read_to_end(std::optional<std::chrono::milliseconds> timeout) {
  auto both = read_both_to_end(this, nullptr, timeout);
  if (!both)
    return both.error();
  return std::move(both.value().out);
}

void discard_in_background(PipeReader reader) {
  try {
    std::thread([r = std::move(reader)]() mutable {
      char buffer[8192];
      for (;;) {
        auto n = r.read(buffer, sizeof buffer);
        if (!n || n.value() == 0)
          return;
      }
    }).detach();
  } catch (...) {
    // No thread to drain it: closing the pipe at least keeps the writer
    // from blocking (it gets a broken pipe instead).
  }
}

}  // namespace platform
