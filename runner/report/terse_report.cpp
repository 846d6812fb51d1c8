#include "runner/report/terse_report.hpp"

#include <utility>

#include "runner/report/console_report_common.hpp"

namespace runner {
namespace {

// A line of marks is closed after this many, so that progress shows even
// where output is only seen line by line.
constexpr std::size_t kMarksPerLine = 87;

}  // namespace

TerseReport::TerseReport(ReportStream stream, const ReportLayout& layout)
    : ConsoleReport(std::move(stream), layout) {}

IoStatus TerseReport::run_started(const RunStarted& event) {
  total_test_count_ = event.total;
  return write_running_line(stream_, event.total, event.shuffle_seed);
}

IoStatus TerseReport::test_started(const TestStarted& event) {
  if (layout_.is_multithreaded || !event.desc.is_benchmark())
    return {};
  return write_test_line_start(stream_, event.desc, layout_.max_name_len);
}

IoStatus TerseReport::write_progress_line() {
  test_column_ = 0;
  return stream_.plain(" " + std::to_string(test_count_) + "/" + std::to_string(total_test_count_) +
                       "\n");
}

IoStatus TerseReport::write_short_result(std::string_view mark, unsigned colour) {
  if (IoStatus error = stream_.coloured(mark, colour, layout_.use_color))
    return error;
  ++test_count_;
  ++test_column_;
  if (test_column_ == kMarksPerLine)
    return write_progress_line();
  return {};
}

IoStatus TerseReport::test_finished(const TestFinished& event) {
  results_.add(event);
  const TestDescriptor& desc = event.desc;
  switch (event.outcome.kind) {
    case TestOutcome::Kind::Ok:
      return write_short_result(".", colour::kGreen);
    case TestOutcome::Kind::Ignored:
      return write_short_result("i", colour::kYellow);
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
    case TestOutcome::Kind::TimeLimitExceeded: {
      if (test_column_ != 0) {
        if (IoStatus error = write_progress_line())
          return error;
      }
      ++test_count_;
      if (IoStatus error = stream_.plain(desc.name + " --- "))
        return error;
      if (IoStatus error = stream_.coloured("FAILED", colour::kRed, layout_.use_color)) {
        return error;
      }
      return stream_.plain("\n");
    }
    case TestOutcome::Kind::Bench: {
      if (layout_.is_multithreaded) {
        if (IoStatus error = write_test_line_start(stream_, desc, layout_.max_name_len)) {
          return error;
        }
      }
      if (IoStatus error = stream_.coloured("bench", colour::kCyan, layout_.use_color)) {
        return error;
      }
      return stream_.plain(": " + bench_samples_text(event.outcome.bench) + "\n");
    }
  }
  return {};
}

RunVerdict TerseReport::run_finished(const RunFinished& event) {
  const RunSummary& summary = event.summary;
  if (results_.keeps_successes()) {
    if (IoStatus error = write_results_section(stream_, results_.successes(), "successes")) {
      return {error, false};
    }
  }
  // Tests over their time limit are counted as failed but not listed here.
  if (summary.failed != 0) {
    if (IoStatus error = write_results_section(stream_, results_.failures(), "failures")) {
      return {error, false};
    }
  }
  if (IoStatus error = write_summary_line(stream_, summary, layout_.use_color)) {
    return {error, false};
  }
  if (IoStatus error = write_repeat_tallies(stream_, summary))
    return {error, false};
  if (total_test_count_ == 1 && results_.ignored().size() == 1) {
    const TestDescriptor& only = *results_.ignored().front();
    if (only.ignore_message) {
      if (IoStatus error = stream_.plain("test: " + only.name +
                                         ", ignore_message: " + *only.ignore_message + "\n\n")) {
        return {error, false};
      }
    }
  }
  return {{}, summary.failed == 0};
}

}  // namespace runner
