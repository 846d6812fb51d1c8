// Pieces shared by the pretty and the terse report (and the run's log file):
// the test line start, the results section, the summary line and the bench
// samples text with its grouped numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/result_lists.hpp"

namespace runner {

// n with its thousands, millions and billions separated by commas and two
// decimals: 12.5 -> "12.50", 1000 -> "1,000.00", 7000007.5 -> "7,000,007.50".
std::string grouped_number(double n);

// "<median right-aligned in 14> ns/iter (+/- <spread>)" and, with a
// throughput, " = <throughput> MB/s".
std::string bench_samples_text(const BenchSummary& summary);

// "should panic" for a test that runs expecting a failure, else empty.
std::string_view test_mode_word(const TestDescriptor& desc);

// The name as a run shows it: benchmarks run as benchmarks are padded with
// spaces to `max_name_len` bytes so that their figures line up.
std::string shown_name(const TestDescriptor& desc, std::size_t max_name_len);

// A duration as seconds with a fixed number of decimals and the letter s.
std::string seconds_text(Duration duration, int decimals);

// "test NAME ... " or "test NAME - MODE ... ".
IoStatus write_test_line_start(ReportStream& stream, const TestDescriptor& desc,
                               std::size_t max_name_len);

// An empty line, then "running N test(s)" with the shuffle seed when there is one.
IoStatus write_running_line(ReportStream& stream, std::size_t total,
                            std::optional<std::uint64_t> shuffle_seed);

// "test NAME has been running for over 60 seconds", the duration in whole
// seconds, or in milliseconds when it is not a whole number of seconds.
IoStatus write_running_long_line(ReportStream& stream, const TestDescriptor& desc,
                                 std::chrono::milliseconds running_for);

// The titled list of tests with the captured output of each one that has any.
IoStatus write_results_section(ReportStream& stream, const ResultList& results,
                               std::string_view title);

// "test result: ok|FAILED. N passed; ...", the run's duration, an empty line.
IoStatus write_summary_line(ReportStream& stream, const RunSummary& summary, bool use_color);

// After the summary of a run that repeats its tests, one line per test
// that failed at least once, "NAME: failed F of R runs (first at run K)",
// then an empty line; nothing for any other run.
IoStatus write_repeat_tallies(ReportStream& stream, const RunSummary& summary);

// "NAME: KIND" of a listing.
IoStatus write_listing_line(ReportStream& stream, const TestDescriptor& desc,
                            std::string_view kind_word);

}  // namespace runner
