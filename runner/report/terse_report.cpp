/*
 * Reports passed and ignored tests as single coloured marks and gives failures and benchmarks
 * whole lines. Two counters steer it: one numbers the results for the progress text, the other
 * holds the length of the open line of marks and decides when a newline is due. The first write
 * that fails ends the method, and its error goes back to the caller.
 */
#include "runner/report/terse_report.hpp"

#include <string>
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

IoStatus TerseReport::write_progress_line() {
  test_column_ = 0;
  return stream_.plain(" " + std::to_string(test_count_) + "/" + std::to_string(total_) + "\n");
}

IoStatus TerseReport::write_short_result(std::string_view mark, unsigned color) {
  if (IoStatus error = stream_.colored(mark, color, layout_.use_color))
    return error;
  ++test_count_;
  ++test_column_;
  // Equality is enough, because the column grows by one and returns to 0 here. The count is not
  // reset: with a total of 200, full lines end in 87/200 and 174/200.
  if (test_column_ == kMarksPerLine)
    return write_progress_line();
  return {};
}

IoStatus TerseReport::write_result(const TestFinished& event) {
  const TestDescriptor& desc = event.desc;
  switch (event.outcome.kind) {
    case TestOutcome::Kind::Ok:
      return write_short_result(".", color::kGreen);
    case TestOutcome::Kind::Ignored:
      return write_short_result("i", color::kYellow);
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
    case TestOutcome::Kind::TimeLimitExceeded: {
      // An open line of marks is closed first, so that the name starts at the margin. The failure
      // is counted after that: five marks and then a failure print 5/200, and the next mark is the
      // seventh result.
      if (test_column_ != 0) {
        if (IoStatus error = write_progress_line())
          return error;
      }
      ++test_count_;
      if (IoStatus error = stream_.plain(desc.name + " --- "))
        return error;
      if (IoStatus error = stream_.colored("FAILED", color::kRed, layout_.use_color))
        return error;
      return stream_.plain("\n");
    }
    // Neither counter moves for a benchmark.
    case TestOutcome::Kind::Bench: {
      if (IoStatus error = write_held_line_start(desc))
        return error;
      if (IoStatus error = stream_.colored("bench", color::kCyan, layout_.use_color))
        return error;
      return stream_.plain(": " + bench_samples_text(event.outcome.bench) + "\n");
    }
  }
  return {};
}

// Tests over their time limit are counted as failed but not listed here.
IoStatus TerseReport::write_failure_sections() {
  return write_results_section(stream_, results_.failures(), "failures");
}

IoStatus TerseReport::write_after_summary() {
  if (total_ != 1 || results_.ignored().size() != 1)
    return {};
  const TestDescriptor& only = *results_.ignored().front();
  if (!only.ignore_message)
    return {};
  return stream_.plain("test: " + only.name + ", ignore_message: " + *only.ignore_message + "\n\n");
}

}  // namespace runner
