// Which registered tests take part, how many run at once, and in what order.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "runner/failure.hpp"
#include "runner/records.hpp"
#include "runner/run/sharding.hpp"
#include "runner/run_options.hpp"
#include "runner/settings.hpp"

namespace runner {

// How many tests run at once: --test-threads, else the thread-count
// setting, else one per processor. A setting that is no count is the error.
platform::Result<std::size_t, InternalError> worker_count(const RunnerOptions& options,
                                                          const Settings& settings);

// Keeps the entries of `tests` the options select, in their order, as the
// run sees them (ignored tests run too when the options ask for them);
// the number left out.
std::size_t select_in_place(const RunnerOptions& options, std::vector<TestDescriptor>& tests);
// The selected entries of a registry, as a copy (a listing).
std::vector<TestDescriptor> select_tests(const RunnerOptions& options,
                                         std::vector<TestDescriptor> registry);
void shuffle_tests(std::uint64_t seed, std::vector<TestDescriptor>& tests);

// The value of the thread-count setting as a count of workers; none when it
// is not a decimal number greater than 0 (an optional "+" allowed).
std::optional<std::size_t> parse_thread_count(std::string_view text);

// A selected entry with its number in selection order (before any shuffle).
// The descriptor itself stays in the prepared run's `selected` list.
struct NumberedTest {
  std::size_t test_number = 0;
  const TestDescriptor* desc = nullptr;
};

// The selected entries of a run, split into the tests (shuffled when a seed
// is in force) and the benchmarks (run after them, never shuffled). Moving
// it keeps the lists pointing at `selected`; copying would not, so it can't
// be copied.
struct PreparedRun {
  std::vector<TestDescriptor> selected;  // in registry order
  std::vector<NumberedTest> tests;
  std::vector<NumberedTest> benchmarks;
  // The instances of a run that repeats its tests, made as they start; a
  // deque, so that the results and reports pointing at them stay valid.
  std::deque<TestDescriptor> instances;
  std::size_t filtered_out = 0;

  PreparedRun() = default;
  PreparedRun(PreparedRun&&) = default;
  PreparedRun& operator=(PreparedRun&&) = default;
  PreparedRun(const PreparedRun&) = delete;
  PreparedRun& operator=(const PreparedRun&) = delete;
};
// The tests of other shards than `shard` count as filtered out.
PreparedRun prepare_run(const RunnerOptions& options, std::vector<TestDescriptor> registry,
                        const std::optional<Shard>& shard = std::nullopt);

// The shuffle seed taken from a wall-clock reading, or the clock error when
// the reading lies before 1970.
platform::Result<std::uint64_t, std::string> clock_seed(std::chrono::system_clock::time_point now);
// The seed in force for a run: the given seed, else a clock seed when
// shuffling, else none. `now` is the wall clock as it reads when the run
// starts; a clock before 1970 is the error.
platform::Result<std::optional<std::uint64_t>, InternalError> seed_in_force(
    const RunnerOptions& options,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

void shuffle_numbered(std::uint64_t seed, std::vector<NumberedTest>& tests);

// SipHash with a zero key; round counts are parameters so that the
// published 2-4 vectors can check the 1-3 variant the shuffle uses.
std::uint64_t siphash(const unsigned char* data, std::size_t size, int c_rounds, int d_rounds,
                      std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace runner
