// The run loop: the selected tests run, their results handed to the run's
// report sinks as they arrive.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/result.hpp"
#include "runner/cli/options.hpp"
#include "runner/failure.hpp"
#include "runner/records.hpp"
#include "runner/report/sink.hpp"
#include "runner/run/loop_clock.hpp"
#include "runner/settings.hpp"

namespace runner {

// How long a test runs before the reports hear that it runs long.
inline constexpr std::chrono::milliseconds kLongRunningInterval = std::chrono::seconds(60);

// A finished run's verdict (which may carry a report's input/output
// error), or the internal failure that stopped it.
using RunOutcome = platform::Result<RunVerdict, InternalError>;

// Runs the selected tests with the reports the options ask for.
RunOutcome run_console(const RunnerOptions& options, const Settings& settings,
                       std::vector<TestDescriptor> tests,
                       std::chrono::milliseconds long_running_interval = kLongRunningInterval);

// Makes the console report of a run from the widest padded name and
// whether the run is multi-threaded.
using RunReportMaker =
    std::function<std::unique_ptr<ReportSink>(std::size_t max_name_len, bool is_multithreaded)>;

// run_console with the console report made by `make_report` instead of the
// one the options choose, and the loop's time read from `clock`.
RunOutcome run_console_with(const RunnerOptions& options, const Settings& settings,
                            std::vector<TestDescriptor> tests, const RunReportMaker& make_report,
                            std::chrono::milliseconds long_running_interval, LoopClock& clock);

// Whether a run stopped early and left workers running: the process must
// then end without tearing down what they use.
bool workers_abandoned();

}  // namespace runner
