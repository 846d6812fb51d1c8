// The default report: a line per test with its result word, the sections of
// failed (and, when asked for, successful) tests with their output, and the
// summary line.
#pragma once

#include <optional>

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/timing.hpp"

namespace runner {

class PrettyReport : public ReportSink, public ListingSink {
 public:
  struct Settings {
    bool use_color = false;
    std::optional<TimeOptions> time_options = std::nullopt;
    std::size_t max_name_len = 0;
    bool is_multithreaded = false;
  };

  PrettyReport(ReportStream stream, Settings settings);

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
  IoStatus write_result_line(const TestDescriptor& desc, const TestOutcome& outcome,
                             std::optional<Duration> exec_time);
  IoStatus write_time_suffix(const TestDescriptor& desc, Duration exec_time);

  ReportStream stream_;
  Settings settings_;
};

}  // namespace runner
