/*
 * Defines ten tests with empty bodies that differ only in name.
 */
#include "runner/runner.hpp"

RUNNER_TEST(alpha) {}
RUNNER_TEST(bravo) {}
RUNNER_TEST(charlie) {}
RUNNER_TEST(delta) {}
RUNNER_TEST(echo) {}
RUNNER_TEST(foxtrot) {}
RUNNER_TEST(golf) {}
RUNNER_TEST(hotel) {}
RUNNER_TEST(india) {}
RUNNER_TEST(juliett) {}
