// The shuffle seed of a run and the reproducible shuffle it drives: the
// same seed and the same names give the same order on every system.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/records.hpp"
#include "runner/run/selection.hpp"
#include "runner/run_options.hpp"

namespace runner {

// The shuffle seed taken from a wall-clock reading, or the clock error when
// the reading lies before 1970.
platform::Result<std::uint64_t, std::string> clock_seed(std::chrono::system_clock::time_point now);
// The seed in force for a run: the given seed, else a clock seed when
// shuffling, else none. `now` is the wall clock as it reads when the run
// starts; a clock before 1970 is the error.
platform::Result<std::optional<std::uint64_t>, InternalError> seed_in_force(
    const RunnerOptions& options,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

void shuffle_tests(std::uint64_t seed, std::vector<TestDescriptor>& tests);
void shuffle_numbered(std::uint64_t seed, std::vector<NumberedTest>& tests);

}  // namespace runner
