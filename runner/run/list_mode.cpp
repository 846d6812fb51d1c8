/*
 * Sends the selected tests to a group of listing sinks and counts them, without running any body.
 * list_tests makes the console listing and passes it to list_tests_to, which opens the remaining
 * sinks before the first event. The sinks then see the start, the tests one by one, and the end
 * with the counts. An error from any step is returned at once, so the later events are not sent.
 */
#include "runner/run/list_mode.hpp"

#include <string>
#include <utility>

#include "platform/result.hpp"
#include "runner/report/log_file_sink.hpp"
#include "runner/report/open_reports.hpp"
#include "runner/report/sink_list.hpp"
#include "runner/run/selection.hpp"

namespace runner {
namespace {

// The sinks of a listing, in the order they see each event: the console
// listing, the reports written to files, the log file. Files are opened
// before anything is listed.
platform::Result<ListingSinks, IoStatus> open_listing_sinks(const RunnerOptions& options,
                                                            ListingSink& console) {
  // Opened first but added last: a log file that cannot be opened ends the listing before any
  // report file is opened.
  std::unique_ptr<LogFileSink> log;
  if (options.logfile) {
    auto opened = LogFileSink::open(*options.logfile);
    if (!opened)
      return opened.error();
    log = std::move(opened).value();
  }
  ListingSinks sinks;
  // The console is added by reference and stays the caller's, so it must outlive the sinks; the
  // others are handed over.
  sinks.add(console);
  for (const ReportFile& file : options.report_files) {
    auto report = open_listing_report_file(file);
    if (!report)
      return report.error();
    sinks.add(std::move(report).value());
  }
  if (log)
    sinks.add(std::unique_ptr<ListingSink>(std::move(log)));
  return sinks;
}

}  // namespace

IoStatus list_tests_to(const RunnerOptions& options, std::vector<TestDescriptor> registry,
                       ListingSink& console) {
  auto sinks = open_listing_sinks(options, console);
  if (!sinks)
    return sinks.error();
  ListingSinks& listing = sinks.value();
  if (IoStatus error = listing.discovery_started({}))
    return error;

  DiscoveryCounts counts;
  for (const TestDescriptor& desc : select_tests(options, std::move(registry))) {
    const bool is_benchmark = desc.is_benchmark();
    ++(is_benchmark ? counts.benchmarks : counts.tests);
    // Ignored entries are counted on top of their kind: an ignored benchmark raises both
    // benchmarks and ignored.
    if (desc.ignore)
      ++counts.ignored;
    if (IoStatus error = listing.test_discovered({desc, is_benchmark ? "benchmark" : "test"}))
      return error;
  }
  return listing.discovery_finished({counts});
}

IoStatus list_tests(const RunnerOptions& options, std::vector<TestDescriptor> registry) {
  const std::unique_ptr<ListingSink> console = make_console_listing_report(options);
  return list_tests_to(options, std::move(registry), *console);
}

}  // namespace runner
