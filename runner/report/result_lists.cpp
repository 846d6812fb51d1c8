/*
 * Sorts finished tests by outcome into the lists printed after a run. The output is copied, but a
 * descriptor is kept as a pointer, so the descriptors must outlive these lists.
 */
#include "runner/report/result_lists.hpp"

namespace runner {

void ResultLists::add(const TestFinished& event) {
  const TestDescriptor* desc = &event.desc;
  switch (event.outcome.kind) {
    case TestOutcome::Kind::Ok:
      if (keep_successes_)
        successes_.emplace_back(desc, event.output);
      break;
    case TestOutcome::Kind::Failed:
      failures_.emplace_back(desc, event.output);
      break;
    case TestOutcome::Kind::FailedWithMessage:
      failures_.emplace_back(desc, event.output + "note: " + event.outcome.message);
      break;
    case TestOutcome::Kind::Ignored:
      ignored_.push_back(desc);
      break;
    // Benchmarks are not kept, even when successes are.
    case TestOutcome::Kind::Bench:
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      time_failures_.emplace_back(desc, event.output);
      break;
  }
}

}  // namespace runner
