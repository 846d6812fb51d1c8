// The compact report: a mark per test, 87 marks to a line with the progress
// after them, failed tests on lines of their own, then the summary.
#pragma once

#include <cstddef>
#include <string_view>

#include "runner/records.hpp"
#include "runner/report/console_report.hpp"
#include "runner/report/report_stream.hpp"

namespace runner {

class TerseReport : public ConsoleReport {
 public:
  TerseReport(ReportStream stream, const ReportLayout& layout);

 private:
  // Only a benchmark's result has a line of its own; a test's is a mark.
  bool has_own_line(const TestDescriptor& desc) const override { return desc.is_benchmark(); }
  IoStatus write_result(const TestFinished& event) override;
  // The failures; tests over their time limit are counted as failed but not
  // listed.
  IoStatus write_failure_sections() override;
  // The ignore message of a run of one ignored test.
  IoStatus write_after_summary() override;

  IoStatus write_short_result(std::string_view mark, unsigned color);
  IoStatus write_progress_line();

  std::size_t test_count_ = 0;   // marks and failure lines written
  std::size_t test_column_ = 0;  // marks on the current line
};

}  // namespace runner
