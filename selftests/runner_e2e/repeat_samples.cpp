// Tests for the end-to-end cases of repeated runs (RUNNER_REPEAT): one that
// always passes, one that always fails, and one that fails on one run only.
// The cases depend on the names and texts below.
#include <atomic>
#include <chrono>
#include <thread>

#include "runner/runner.hpp"

RUNNER_TEST(steady) {}

RUNNER_TEST(fails_always) {
  runner::fail("fails every time");
}

// Fails on the third run of its body in the process, whichever instance
// that is; every other run takes a while, so that in a parallel run others
// are still running when the failing one ends.
RUNNER_TEST(flaky_third_run) {
  static std::atomic<int> runs{0};
  if (++runs == 3)
    runner::fail("the third run fails");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
