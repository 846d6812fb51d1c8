// The run loop, list mode and the process entry.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "runner/options.hpp"
#include "runner/records.hpp"

namespace runner {

// How long a test runs before the report says it has been running long.
inline constexpr std::chrono::milliseconds kLongRunningInterval = std::chrono::seconds(60);

// Parses the command line, lists or runs, and ends the process. The
// descriptors are the run's own list from here on.
[[noreturn]] void run_static_tests(std::vector<TestDescriptor> tests, int argc, char** argv);

// Runs the selected tests; the success flag of run_finished, or the error.
RunVerdict run_console(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                       std::chrono::milliseconds long_running_interval = kLongRunningInterval);

// Makes the report of a run from the widest padded name and whether the run
// is multi-threaded.
using RunReportMaker =
    std::function<std::unique_ptr<ReportSink>(std::size_t max_name_len, bool is_multithreaded)>;

// run_console with the report made by `make_report` instead of the one the
// options choose.
RunVerdict run_console_with(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                            const RunReportMaker& make_report,
                            std::chrono::milliseconds long_running_interval);

// List mode: the selected tests announced to the listing report for the
// options (and to the log file), or the first input/output error.
IoStatus list_tests(const RunnerOptions& options, const std::vector<TestDescriptor>& registry);
IoStatus list_tests_to(const RunnerOptions& options, const std::vector<TestDescriptor>& registry,
                       ListingSink& listing);

}  // namespace runner
