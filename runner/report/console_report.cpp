/*
 * Turns the events of a run into console text and gathers finished tests for the closing sections.
 * A result line comes in two halves: its start is written when the test starts if there is one
 * worker, or otherwise held for write_held_line_start, and its end comes from the derived report's
 * write_result. The first stream error ends the step in progress and is returned to the caller.
 */
#include "runner/report/console_report.hpp"

#include <utility>

#include "runner/report/console_report_common.hpp"

namespace runner {

ConsoleReport::ConsoleReport(ReportStream stream, const ReportLayout& layout)
    : stream_(std::move(stream)), layout_(layout), results_(layout.show_output) {}

IoStatus ConsoleReport::run_started(const RunStarted& event) {
  total_ = event.total;
  return write_running_line(stream_, event.total, event.shuffle_seed);
}

IoStatus ConsoleReport::test_started(const TestStarted& event) {
  // With one worker the line start goes out now, so that the name of a test
  // that hangs is already on screen.
  if (layout_.is_multithreaded || !has_own_line(event.desc))
    return {};
  return write_test_line_start(stream_, event.desc, layout_.max_name_len);
}

// With one worker test_started has already written the start, so writing it here too would repeat
// it on the same line.
IoStatus ConsoleReport::write_held_line_start(const TestDescriptor& desc) {
  if (!layout_.is_multithreaded)
    return {};
  return write_test_line_start(stream_, desc, layout_.max_name_len);
}

IoStatus ConsoleReport::test_finished(const TestFinished& event) {
  results_.add(event);
  return write_result(event);
}

IoStatus ConsoleReport::test_running_long(const TestRunningLong& event) {
  return write_running_long_line(stream_, event.desc, event.running_for);
}

RunVerdict ConsoleReport::run_finished(const RunFinished& event) {
  const RunSummary& summary = event.summary;
  if (results_.keeps_successes()) {
    // An IoStatus converts to true when it holds an error, so the branch is taken on failure, not
    // on success.
    if (IoStatus error = write_results_section(stream_, results_.successes(), "successes"))
      return {error, false};
  }
  if (summary.failed != 0) {
    if (IoStatus error = write_failure_sections())
      return {error, false};
  }
  // Comes after the sections, so that the verdict and counts are not scrolled away by long test
  // outputs.
  if (IoStatus error = write_summary_line(stream_, summary, layout_.use_color))
    return {error, false};
  if (IoStatus error = write_repeat_tallies(stream_, summary))
    return {error, false};
  if (IoStatus error = write_after_summary())
    return {error, false};
  // The run passes only when no test failed and every write succeeded, as each early return above
  // reports false.
  return {{}, summary.failed == 0};
}

IoStatus ConsoleReport::write_after_summary() {
  return {};
}

IoStatus ConsoleReport::test_discovered(const TestDiscovered& event) {
  return write_listing_line(stream_, event.desc, event.kind_word);
}

}  // namespace runner
