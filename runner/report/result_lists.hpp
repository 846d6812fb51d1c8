// The finished tests that the console reports list after the run, kept by
// those reports themselves as the tests finish: the run loop counts, the
// reports that print the lists keep them.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "runner/records.hpp"
#include "runner/report/sink.hpp"

namespace runner {

// Finished tests (the run's descriptors) with their captured output, in the
// order they finished. These lists only grow and are walked in order; a
// deque never moves the entries already in it as it grows.
using ResultList = std::deque<std::pair<const TestDescriptor*, std::string>>;

class ResultLists {
 public:
  // `keep_successes`: passed tests are kept with their output (for the
  // "successes" section of --show-output); otherwise they are not kept at all.
  explicit ResultLists(bool keep_successes) : keep_successes_(keep_successes) {}

  // Files the test under its outcome. A failure's message follows its output
  // as a "note: " line.
  void add(const TestFinished& event);

  bool keeps_successes() const { return keep_successes_; }
  const ResultList& failures() const { return failures_; }
  const ResultList& successes() const { return successes_; }
  const ResultList& time_failures() const { return time_failures_; }
  const std::vector<const TestDescriptor*>& ignored() const { return ignored_; }

 private:
  bool keep_successes_;
  ResultList failures_;
  ResultList successes_;
  ResultList time_failures_;
  std::vector<const TestDescriptor*> ignored_;
};

}  // namespace runner
