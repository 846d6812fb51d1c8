// The process entry of every runner executable.
#pragma once

#include <vector>

#include "runner/records.hpp"

namespace runner {

// Reads the settings and the command line, lists or runs, and ends the
// process with its exit status. The descriptors are the run's own list
// from here on.
[[noreturn]] void run_static_tests(std::vector<TestDescriptor> tests, int argc, char** argv);

}  // namespace runner
