// The run loop: the selected tests run, their results handed to the run's
// report sinks as they arrive.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/records.hpp"
#include "runner/report/sink.hpp"
#include "runner/run/loop_clock.hpp"
#include "runner/run_options.hpp"
#include "runner/settings.hpp"

namespace runner {

// How long a test runs before the reports hear that it runs long.
inline constexpr std::chrono::milliseconds kLongRunningInterval = std::chrono::seconds(60);

// A finished run's verdict (which may carry a report's input/output
// error), or the internal failure that stopped it.
using RunOutcome = platform::Result<RunVerdict, InternalError>;

// Runs the selected tests and hands every event to each of the run's sinks:
// the log file, the console report and the report files the options ask for.
RunOutcome run_and_report(const RunnerOptions& options, const Settings& settings,
                          std::vector<TestDescriptor> tests,
                          std::chrono::milliseconds long_running_interval = kLongRunningInterval);

// Makes the console report of a run from the widest padded name and
// whether the run is multi-threaded.
using RunReportMaker =
    std::function<std::unique_ptr<ReportSink>(std::size_t max_name_len, bool is_multithreaded)>;

// run_and_report with the console report made by `make_report` instead of
// the one the options choose, and the loop's time read from `clock`.
RunOutcome run_and_report_with(const RunnerOptions& options, const Settings& settings,
                               std::vector<TestDescriptor> tests, const RunReportMaker& make_report,
                               std::chrono::milliseconds long_running_interval, LoopClock& clock);

// Whether a run stopped early and left workers running: the process must
// then end without tearing down what they use.
bool workers_abandoned();

}  // namespace runner
