// The compact report: a mark per test, 87 marks to a line with the progress
// after them, failed tests on lines of their own, then the summary.
#pragma once

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"

namespace runner {

class TerseReport : public ReportSink, public ListingSink {
 public:
  struct Settings {
    bool use_color = false;
    std::size_t max_name_len = 0;
    bool is_multithreaded = false;
  };

  TerseReport(ReportStream stream, Settings settings);

  IoStatus run_started(std::size_t total, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus test_started(const TestDescriptor& desc) override;
  IoStatus test_running_long(const TestDescriptor& desc,
                             std::chrono::milliseconds running_for) override;
  IoStatus test_finished(const TestDescriptor& desc, const TestOutcome& outcome,
                         std::optional<Duration> exec_time, const std::string& output,
                         const RunSummary& summary) override;
  RunVerdict run_finished(const RunSummary& summary) override;

  IoStatus discovery_started() override;
  IoStatus test_discovered(const TestDescriptor& desc, std::string_view kind_word) override;
  IoStatus discovery_finished(const DiscoveryCounts& counts) override;

 private:
  IoStatus write_short_result(std::string_view mark, unsigned colour);
  IoStatus write_progress_line();

  ReportStream stream_;
  Settings settings_;
  std::size_t test_count_ = 0;   // marks and failure lines written
  std::size_t test_column_ = 0;  // marks on the current line
  std::size_t total_test_count_ = 0;
};

}  // namespace runner
