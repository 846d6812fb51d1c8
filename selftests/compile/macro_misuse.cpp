// Misused test macros: each macro turns on one misuse, which must fail with
// one sentence saying what to write; without any, the file compiles.
#include <string>

#include "runner/runner.hpp"

struct Fixture {
  int member = 0;
};
constexpr int kRows[] = {1};

RUNNER_TEST(runner::ignore("a, b)"), control) {}
RUNNER_TEST_F(Fixture, runner::should_panic(), control_fixture) {
  runner::fail(std::to_string(member));
}
RUNNER_TEST_TABLE(kRows, control_table) {
  runner::assert_eq(row, 1);
}
RUNNER_TEST_TABLE_F(Fixture, kRows, runner::integration, control_fixture_table) {
  runner::assert_eq(row + member, 1);
}
#if defined(NAME_FIRST)
RUNNER_TEST(name_first, runner::ignore()) {}
#elif defined(FIXTURE_NAME_FIRST)
RUNNER_TEST_F(Fixture, name_first, runner::ignore()) {
  ++member;
}
#elif defined(TABLE_NAME_FIRST)
RUNNER_TEST_TABLE(kRows, name_first, runner::ignore()) {
  runner::assert_eq(row, 1);
}
#elif defined(FIXTURE_TABLE_NAME_FIRST)
RUNNER_TEST_TABLE_F(Fixture, kRows, name_first, runner::ignore()) {
  runner::assert_eq(row + member, 1);
}
#elif defined(TOO_MANY)
RUNNER_TEST(runner::ignore(), runner::unit, runner::integration, runner::unit, runner::unit,
            too_many) {}
#endif
