/*
 * Registers an empty test, so only the includes are exercised.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

RUNNER_TEST(noexcept) {
    //TODO
}
