// Reading pipes as every system does it, over the steps of each
// (process_steps.hpp).
#include "platform/pipe.hpp"

#include <thread>
#include <utility>

#include "platform/process_steps.hpp"
#include "platform/timeout_error.hpp"

namespace platform {

OsResult<BothOutputs> read_both_to_end(PipeReader* out, PipeReader* err,
                                       std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  BothOutputs result;
  steps::OutputWatch watch;
  for (auto [reader, into] : {std::pair{out, &result.out}, std::pair{err, &result.err}}) {
    if (reader == nullptr || !reader->is_open())
      continue;
    if (auto added = watch.add(*reader, *into); !added)
      return added.error();
  }
  for (;;) {
    auto armed = watch.arm();
    if (!armed)
      return armed.error();
    if (!armed.value())
      return result;
    std::optional<std::chrono::milliseconds> wait;
    if (timeout) {
      wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (wait->count() <= 0)
        return timed_out_error(*timeout);
    }
    // A wait that runs out takes nothing; the deadline check above decides.
    if (auto read = watch.wait_and_read(wait); !read)
      return read.error();
  }
}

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
