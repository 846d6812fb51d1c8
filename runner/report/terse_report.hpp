// The compact report: a mark per test, 87 marks to a line with the progress
// after them, failed tests on lines of their own, then the summary.
#pragma once

#include "runner/records.hpp"
#include "runner/report/console_report.hpp"
#include "runner/report/report_stream.hpp"

namespace runner {

class TerseReport : public ConsoleReport {
 public:
  TerseReport(ReportStream stream, const ReportLayout& layout);

  IoStatus run_started(const RunStarted& event) override;
  IoStatus test_started(const TestStarted& event) override;
  IoStatus test_finished(const TestFinished& event) override;
  RunVerdict run_finished(const RunFinished& event) override;

 private:
  IoStatus write_short_result(std::string_view mark, unsigned colour);
  IoStatus write_progress_line();

  std::size_t test_count_ = 0;   // marks and failure lines written
  std::size_t test_column_ = 0;  // marks on the current line
  std::size_t total_test_count_ = 0;
};

}  // namespace runner
