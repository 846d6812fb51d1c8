/*
 * Pairs an empty test with one that asserts 2 equals 3.
 */
#include "runner/runner.hpp"

RUNNER_TEST(passes) {}

RUNNER_TEST(fails) {
  runner::assert_eq(1 + 1, 3, "arithmetic");
}
