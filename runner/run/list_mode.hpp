// List mode: the selected tests are announced and counted; nothing runs.
#pragma once

#include <vector>

#include "runner/records.hpp"
#include "runner/report/sink.hpp"
#include "runner/run_options.hpp"

namespace runner {

// The selected tests announced to the console listing for the options, to
// the report files and to the log file; the first input/output error.
IoStatus list_tests(const RunnerOptions& options, std::vector<TestDescriptor> registry);
// The same with `console` in place of the console listing.
IoStatus list_tests_to(const RunnerOptions& options, std::vector<TestDescriptor> registry,
                       ListingSink& console);

}  // namespace runner
