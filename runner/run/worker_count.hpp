// How many tests run at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/run_options.hpp"
#include "runner/settings.hpp"

namespace runner {

// --test-threads, else the thread-count setting, else one per processor. A
// setting that is no count is the error.
platform::Result<std::size_t, InternalError> worker_count(const RunnerOptions& options,
                                                          const Settings& settings);

// The value of the thread-count setting as a count of workers; none when it
// is not a decimal number greater than 0 (an optional "+" allowed).
std::optional<std::size_t> parse_thread_count(std::string_view text);

}  // namespace runner
