// The order in which a run starts its tests: the prepared list, or, when
// the run repeats its tests, that list over and over, each run an instance
// of its own.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "runner/run_options.hpp"
#include "runner/records.hpp"
#include "runner/run/selection.hpp"

namespace runner {

class TestSchedule {
 public:
  // The tests of `run` once each, or `repeat->count` times each; instances
  // keep their descriptors in `run.instances`.
  TestSchedule(PreparedRun& run, const std::optional<Repeat>& repeat);

  std::size_t size() const { return tests_.size() * count_; }
  bool repeated() const { return repeated_; }

  // The i-th test to start. An instance's descriptor is a copy of its
  // test's, named NAME#K (K from 1), made when it is first asked for: a run
  // stopped early by a failure makes no descriptor for the runs it never
  // starts. Instances are asked for in order, each index at most once
  // beyond the last one made.
  NumberedTest at(std::size_t index);

  struct Instance {
    std::size_t test = 0;  // index in the prepared run's tests
    std::size_t run = 0;   // K, from 1
  };
  // Which test and which run a result's number is; none for an entry that
  // is not an instance (a benchmark, or any test of a run that does not
  // repeat).
  std::optional<Instance> instance_of(std::size_t test_number) const;

  // One empty tally per test, for a run that repeats; none otherwise.
  std::vector<RepeatTally> empty_tallies() const;

 private:
  const std::vector<NumberedTest>& tests_;
  std::deque<TestDescriptor>& instances_;
  const std::size_t count_;
  const bool repeated_;
  // Instances are numbered after every selected entry, so that no result
  // of an instance can be taken for a benchmark's.
  const std::size_t first_number_;
};

}  // namespace runner
