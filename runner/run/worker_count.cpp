// The number of workers of a run, from the option, the setting or the
// processors.
#include "runner/run/worker_count.hpp"

#include <cstdint>
#include <string>
#include <thread>

#include "runner/decimal.hpp"

namespace runner {

// Settles the worker count by taking the first source that gives one: the option, then the
// setting, then the processor count.
std::optional<std::size_t> parse_thread_count(std::string_view text) {
  const auto parsed = parse_decimal(text, SIZE_MAX);
  // Zero is refused like malformed text, so worker_count reports both as the same error.
  if (!parsed || parsed.value() == 0)
    return std::nullopt;
  return static_cast<std::size_t>(parsed.value());
}

platform::Result<std::size_t, InternalError> worker_count(const RunnerOptions& options,
                                                          const Settings& settings) {
  if (options.test_threads)
    return *options.test_threads;
  if (const auto value = text_setting(settings, kTestThreadsSetting)) {
    if (const auto count = parse_thread_count(*value))
      return *count;
    // A bad setting ends the search here rather than falling through to the processor count.
    return InternalError(std::string(kTestThreadsSetting) + " is `" + *value +
                         "`, should be a positive integer.");
  }
  const unsigned processors = std::thread::hardware_concurrency();
  // The library returns 0 when it cannot tell; one worker still lets the run proceed.
  return processors == 0 ? 1 : processors;
}

}  // namespace runner
