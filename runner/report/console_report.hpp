// What the pretty and the terse report share: their stream, the lists of
// finished tests they print when the run ends, and the events they write
// alike (the running line, the sections and summary at the end, a test
// running long, a listed test). Each report fills in the steps in which
// they differ.
#pragma once

#include <cstddef>

#include "runner/records.hpp"
#include "runner/report/report_layout.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/result_lists.hpp"
#include "runner/report/sink.hpp"

namespace runner {

class ConsoleReport : public ReportSinkBase, public ListingSinkBase {
 public:
  IoStatus run_started(const RunStarted& event) override;
  IoStatus test_started(const TestStarted& event) override;
  IoStatus test_finished(const TestFinished& event) override;
  IoStatus test_running_long(const TestRunningLong& event) override;
  RunVerdict run_finished(const RunFinished& event) override;
  IoStatus test_discovered(const TestDiscovered& event) override;

 protected:
  // With `layout.show_output` passed tests are kept too, for the
  // "successes" section.
  ConsoleReport(ReportStream stream, const ReportLayout& layout);

  // Whether the test's result goes on a line of its own that starts
  // "test NAME ... ".
  virtual bool has_own_line(const TestDescriptor& desc) const = 0;
  // The result of a finished test, which the lists hold already.
  virtual IoStatus write_result(const TestFinished& event) = 0;
  // The sections of the failed tests, in a run that has any.
  virtual IoStatus write_failure_sections() = 0;
  // What comes after the summary line and the tallies: nothing by default.
  virtual IoStatus write_after_summary();

  // The start of a result's own line when it was held back until the
  // result: with several workers, whose lines would interleave.
  IoStatus write_held_line_start(const TestDescriptor& desc);

  ReportStream stream_;
  const ReportLayout layout_;
  ResultLists results_;
  std::size_t total_ = 0;  // the run's tests, as it announced them
};

}  // namespace runner
