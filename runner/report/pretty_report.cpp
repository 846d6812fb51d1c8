#include "runner/report/pretty_report.hpp"

#include <utility>

#include "runner/report/console_report_common.hpp"

namespace runner {
namespace {

std::string count_with_word(std::size_t count, std::string_view word) {
  std::string text = std::to_string(count) + " " + std::string(word);
  if (count != 1)
    text += 's';
  return text;
}

}  // namespace

PrettyReport::PrettyReport(ReportStream stream, const ReportLayout& layout)
    : ConsoleReport(std::move(stream), layout) {}

IoStatus PrettyReport::run_started(const RunStarted& event) {
  return write_running_line(stream_, event.total, event.shuffle_seed);
}

IoStatus PrettyReport::test_started(const TestStarted& event) {
  // With one worker the line start goes out now, so that the name of a test
  // that hangs is already on screen.
  if (layout_.is_multithreaded)
    return {};
  return write_test_line_start(stream_, event.desc, layout_.max_name_len);
}

IoStatus PrettyReport::test_finished(const TestFinished& event) {
  results_.add(event);
  ReportStream::Line line(stream_);
  return line.end(write_result_line(event.desc, event.outcome, event.exec_time));
}

// The rest of the test's line: with several workers the whole line, since
// its start was held back until the result was known.
IoStatus PrettyReport::write_result_line(const TestDescriptor& desc, const TestOutcome& outcome,
                                         std::optional<Duration> exec_time) {
  if (layout_.is_multithreaded) {
    if (IoStatus error = write_test_line_start(stream_, desc, layout_.max_name_len))
      return error;
  }
  const bool use_colour = layout_.use_color;
  IoStatus error;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      error = stream_.coloured("ok", colour::kGreen, use_colour);
      break;
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
      error = stream_.coloured("FAILED", colour::kRed, use_colour);
      break;
    case TestOutcome::Kind::Ignored:
      error = stream_.coloured(desc.ignore_message ? "ignored, " + *desc.ignore_message : "ignored",
                               colour::kYellow, use_colour);
      break;
    case TestOutcome::Kind::Bench:
      error = stream_.coloured("bench", colour::kCyan, use_colour);
      if (!error)
        error = stream_.plain(": " + bench_samples_text(outcome.bench));
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      error = stream_.coloured("FAILED (time limit exceeded)", colour::kRed, use_colour);
      break;
  }
  if (error)
    return error;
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
    if (reaches_critical(limits, desc, exec_time)) {
      return stream_.coloured(text, colour::kRed, true);
    }
    if (reaches_warn(limits, desc, exec_time))
      return stream_.coloured(text, colour::kYellow, true);
  }
  return stream_.plain(text);
}

RunVerdict PrettyReport::run_finished(const RunFinished& event) {
  const RunSummary& summary = event.summary;
  if (results_.keeps_successes()) {
    if (IoStatus error = write_results_section(stream_, results_.successes(), "successes")) {
      return {error, false};
    }
  }
  if (summary.failed != 0) {
    if (!results_.failures().empty()) {
      if (IoStatus error = write_results_section(stream_, results_.failures(), "failures")) {
        return {error, false};
      }
    }
    if (!results_.time_failures().empty()) {
      if (IoStatus error = write_results_section(stream_, results_.time_failures(),
                                                 "failures (time limit exceeded)")) {
        return {error, false};
      }
    }
  }
  if (IoStatus error = write_summary_line(stream_, summary, layout_.use_color)) {
    return {error, false};
  }
  if (IoStatus error = write_repeat_tallies(stream_, summary))
    return {error, false};
  return {{}, summary.failed == 0};
}

IoStatus PrettyReport::discovery_finished(const DiscoveryFinished& event) {
  const DiscoveryCounts& counts = event.counts;
  if (counts.tests != 0 || counts.benchmarks != 0) {
    if (IoStatus error = stream_.plain("\n"))
      return error;
  }
  return stream_.plain(count_with_word(counts.tests, "test") + ", " +
                       count_with_word(counts.benchmarks, "benchmark") + "\n");
}

}  // namespace runner
