// The reports of a run or a listing, made from the options: the console's
// in the chosen format, and the ones written to files.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/result.hpp"
#include "runner/report/sink.hpp"
#include "runner/report/sink_list.hpp"
#include "runner/run_options.hpp"
#include "runner/settings.hpp"

namespace runner {

// The console report of a run, on standard output.
std::unique_ptr<ReportSink> make_console_run_report(const RunnerOptions& options,
                                                    const Settings& settings,
                                                    std::size_t max_name_len,
                                                    bool is_multithreaded);
// The console report of a listing, on standard output.
std::unique_ptr<ListingSink> make_console_listing_report(const RunnerOptions& options);

// The run report of `file`, written to a new file; never colored.
platform::Result<std::unique_ptr<ReportSink>, IoStatus> open_run_report_file(
    const ReportFile& file, const RunnerOptions& options, std::size_t max_name_len,
    bool is_multithreaded);
// The listing report of `file`, written to a new file.
platform::Result<std::unique_ptr<ListingSink>, IoStatus> open_listing_report_file(
    const ReportFile& file);

// The sinks of a run, in the order they see each event: the log file (with
// --logfile), `console`, the reports written to files. The first file that
// cannot be opened is the error.
platform::Result<RunSinks, IoStatus> open_run_sinks(const RunnerOptions& options,
                                                    std::unique_ptr<ReportSink> console,
                                                    std::size_t max_name_len,
                                                    bool is_multithreaded);

}  // namespace runner
