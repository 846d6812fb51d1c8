// What the pretty and the terse report share: their stream, the lists of
// finished tests they print when the run ends, and the events both write
// alike (a test running long, a listed test).
#pragma once

#include "runner/records.hpp"
#include "runner/report/report_layout.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/result_lists.hpp"
#include "runner/report/sink.hpp"

namespace runner {

class ConsoleReport : public ReportSinkBase, public ListingSinkBase {
 public:
  IoStatus test_running_long(const TestRunningLong& event) override;
  IoStatus test_discovered(const TestDiscovered& event) override;

 protected:
  // With `layout.show_output` passed tests are kept too, for the
  // "successes" section.
  ConsoleReport(ReportStream stream, const ReportLayout& layout);

  ReportStream stream_;
  const ReportLayout layout_;
  ResultLists results_;
};

}  // namespace runner
