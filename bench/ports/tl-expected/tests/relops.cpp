/*
 * Compares tl::expected objects with == and !=, across value and error states, const and non-const
 * operands, and void.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

RUNNER_TEST(relational_operators) {
  tl::expected<int, int> o1 = 42;
  tl::expected<int, int> o2{tl::unexpect, 0};
  const tl::expected<int, int> o3 = 42;

  RUNNER_ASSERT(o1 == o1);
  RUNNER_ASSERT(o1 != o2);
  RUNNER_ASSERT(o1 == o3);
  RUNNER_ASSERT(o3 == o3);

  tl::expected<void, int> o6;

  RUNNER_ASSERT(o6 == o6);
}
