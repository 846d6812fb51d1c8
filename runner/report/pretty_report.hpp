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

  IoStatus discovery_finished(const DiscoveryFinished& event) override;

 private:
  // Every test's result has a line of its own.
  bool has_own_line(const TestDescriptor&) const override { return true; }
  IoStatus write_result(const TestFinished& event) override;
  // The failures, then the tests over their time limit.
  IoStatus write_failure_sections() override;

  IoStatus write_result_line(const TestDescriptor& desc, const TestOutcome& outcome,
                             std::optional<Duration> exec_time);
  IoStatus write_time_suffix(const TestDescriptor& desc, Duration exec_time);
};

}  // namespace runner
