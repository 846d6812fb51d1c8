// Which registered tests take part, and the prepared run they make: the
// tests numbered in selection order, the benchmarks apart.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "runner/records.hpp"
#include "runner/run/sharding.hpp"
#include "runner/run_options.hpp"

namespace runner {

// Keeps the entries of `tests` the options select, in their order, as the
// run sees them (ignored tests run too when the options ask for them);
// the number left out.
std::size_t select_in_place(const RunnerOptions& options, std::vector<TestDescriptor>& tests);
// The selected entries of a registry, as a copy (a listing).
std::vector<TestDescriptor> select_tests(const RunnerOptions& options,
                                         std::vector<TestDescriptor> registry);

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

}  // namespace runner
