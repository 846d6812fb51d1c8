// The run loop, list mode and the process entry.
#pragma once

#include <chrono>
#include <vector>

#include "runner/options.hpp"
#include "runner/records.hpp"

namespace runner {

// Parses the command line, lists or runs, and ends the process.
[[noreturn]] void run_static_tests(const std::vector<TestDescriptor>& registry, int argc,
                                   char** argv);

// Runs the selected tests; the success flag of run_finished, or the error.
RunVerdict run_console(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                       std::chrono::milliseconds long_running_interval = std::chrono::seconds(60));

}  // namespace runner
