// Two tests with one full name: the runner refuses to start.
#include "runner/runner.hpp"

RUNNER_SUITE(suite) {
  RUNNER_TEST(twice) {}
}  // RUNNER_SUITE(suite)

namespace elsewhere {
RUNNER_SUITE(suite) {
  RUNNER_TEST(twice) {}
}  // RUNNER_SUITE(suite)
}  // namespace elsewhere

RUNNER_TEST(once) {}
