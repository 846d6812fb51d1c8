// Misused test macros: each macro turns on one misuse, which must fail with
// one sentence saying what to write; without any, the file compiles.
#include "runner/runner.hpp"

struct Fixture {};
constexpr int kRows[] = {1};

RUNNER_TEST(runner::ignore("a, b)"), control) {}
RUNNER_TEST_F(Fixture, control_fixture) {}
RUNNER_TEST_TABLE(kRows, control_table) {}
#if defined(NAME_FIRST)
RUNNER_TEST(name_first, runner::ignore()) {}
#elif defined(FIXTURE_NAME_FIRST)
RUNNER_TEST_F(Fixture, name_first, runner::ignore()) {}
#elif defined(TOO_MANY)
RUNNER_TEST(runner::ignore(), runner::unit, runner::integration, runner::unit, runner::unit,
            too_many) {}
#endif
