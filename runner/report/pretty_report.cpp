/*
 * Writes a result word for each finished test, the sections of failures after the run, and the
 * totals that end a listing. The stream, the layout and the collected results come from
 * ConsoleReport, and the private overrides fill in the parts where this format differs. A failed
 * write ends the work at hand, and its status is returned to the caller.
 */
#include "runner/report/pretty_report.hpp"

#include <utility>

#include "runner/report/console_report_common.hpp"

namespace runner {
namespace {

// Just a count of 1 leaves the word as it is: 0 gives "0 tests", 1 gives "1 test" and 2 gives "2
// tests".
std::string count_with_word(std::size_t count, std::string_view word) {
  std::string text = std::to_string(count) + " " + std::string(word);
  if (count != 1)
    text += 's';
  return text;
}

}  // namespace

PrettyReport::PrettyReport(ReportStream stream, const ReportLayout& layout)
    : ConsoleReport(std::move(stream), layout) {}

IoStatus PrettyReport::write_result(const TestFinished& event) {
  // While `line` exists the stream holds back its flushes, so name, result word and time go out
  // with the one flush in end(). If a piece fails, end() skips that flush and passes the error on.
  ReportStream::Line line(stream_);
  return line.end(write_result_line(event.desc, event.outcome, event.exec_time));
}

// The rest of the test's line: with several workers the whole line, since
// its start was held back until the result was known.
IoStatus PrettyReport::write_result_line(const TestDescriptor& desc, const TestOutcome& outcome,
                                         std::optional<Duration> exec_time) {
  if (IoStatus error = write_held_line_start(desc))
    return error;
  const bool use_color = layout_.use_color;
  IoStatus error;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      error = stream_.colored("ok", color::kGreen, use_color);
      break;
    // Both kinds of failure show the same word; a failure's message is kept with its output by
    // ResultLists.
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
      error = stream_.colored("FAILED", color::kRed, use_color);
      break;
    case TestOutcome::Kind::Ignored:
      error = stream_.colored(desc.ignore_message ? "ignored, " + *desc.ignore_message : "ignored",
                              color::kYellow, use_color);
      break;
    case TestOutcome::Kind::Bench:
      // The color covers the word alone; the samples follow as plain text once the word has been
      // written.
      error = stream_.colored("bench", color::kCyan, use_color);
      if (!error)
        error = stream_.plain(": " + bench_samples_text(outcome.bench));
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      error = stream_.colored("FAILED (time limit exceeded)", color::kRed, use_color);
      break;
  }
  if (error)
    return error;
  // write_time_suffix reads its limits from layout_.time_options without checking, so this test
  // has to come first.
  if (layout_.time_options && exec_time) {
    if (IoStatus suffix_error = write_time_suffix(desc, *exec_time))
      return suffix_error;
  }
  return stream_.plain("\n");
}

IoStatus PrettyReport::write_time_suffix(const TestDescriptor& desc, Duration exec_time) {
  const std::string text = " <" + seconds_text(exec_time, 3) + ">";
  if (layout_.use_color) {
    const TimeOptions& limits = *layout_.time_options;
    // The critical limit is checked before the warning limit, so that a time reaching both comes
    // out red and not yellow. Without color the limits are not consulted at all.
    if (reaches_critical(limits, desc, exec_time)) {
      return stream_.colored(text, color::kRed, true);
    }
    if (reaches_warn(limits, desc, exec_time))
      return stream_.colored(text, color::kYellow, true);
  }
  return stream_.plain(text);
}

IoStatus PrettyReport::write_failure_sections() {
  if (!results_.failures().empty()) {
    if (IoStatus error = write_results_section(stream_, results_.failures(), "failures"))
      return error;
  }
  if (results_.time_failures().empty())
    return {};
  return write_results_section(stream_, results_.time_failures(), "failures (time limit exceeded)");
}

IoStatus PrettyReport::discovery_finished(const DiscoveryFinished& event) {
  const DiscoveryCounts& counts = event.counts;
  // The empty line precedes the totals when something was counted; an empty listing is just "0
  // tests, 0 benchmarks". The ignored count is not printed.
  if (counts.tests != 0 || counts.benchmarks != 0) {
    if (IoStatus error = stream_.plain("\n"))
      return error;
  }
  return stream_.plain(count_with_word(counts.tests, "test") + ", " +
                       count_with_word(counts.benchmarks, "benchmark") + "\n");
}

}  // namespace runner
