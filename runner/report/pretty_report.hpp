// The default report: a line per test with its result word, the sections of
// failed (and, when asked for, successful) tests with their output, and the
// summary line.
#pragma once

#include <optional>

#include "runner/records.hpp"
#include "runner/report/console_report.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/timing.hpp"

namespace runner {

class PrettyReport : public ConsoleReport {
 public:
  PrettyReport(ReportStream stream, const ReportLayout& layout);

  IoStatus run_started(const RunStarted& event) override;
  IoStatus test_started(const TestStarted& event) override;
  IoStatus test_finished(const TestFinished& event) override;
  RunVerdict run_finished(const RunFinished& event) override;
  IoStatus discovery_finished(const DiscoveryFinished& event) override;

 private:
  IoStatus write_result_line(const TestDescriptor& desc, const TestOutcome& outcome,
                             std::optional<Duration> exec_time);
  IoStatus write_time_suffix(const TestDescriptor& desc, Duration exec_time);
};

}  // namespace runner
