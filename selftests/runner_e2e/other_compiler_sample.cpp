// Built by the other compiler than the runner library's: the registered
// place must still point at the name.
#include "runner/runner.hpp"

RUNNER_TEST(alpha) {}
