// The time the run loop keeps: when each test started, when a running test
// is due to be reported long-running, how long the run took. The steady
// clock in a run; a clock moved by hand in the loop's own tests, so that
// they say when time passes instead of sleeping against it.
#pragma once

#include <optional>

#include "runner/records.hpp"
#include "runner/run/results_queue.hpp"

namespace runner {

class LoopClock {
 public:
  using time_point = ResultsQueue::Clock::time_point;

  virtual ~LoopClock() = default;
  virtual time_point now() = 0;
  // The next result of `results`, or nothing once this clock has reached
  // `deadline` with no result there.
  virtual std::optional<FinishedTest> take_until(ResultsQueue& results, time_point deadline) = 0;
};

class SteadyLoopClock final : public LoopClock {
 public:
  time_point now() override { return ResultsQueue::Clock::now(); }
  std::optional<FinishedTest> take_until(ResultsQueue& results, time_point deadline) override {
    return results.take_until(deadline);
  }
};

}  // namespace runner
