/*
 * Registers one test whose body runs no statements at all.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

RUNNER_TEST(constexpr) {
    //TODO
}
