// JSON event lines: one object per line, each handed to the stream in a
// single write, for tools that follow a run or read a listing.
#pragma once

#include <string>
#include <string_view>

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"

namespace runner {

// A JSON string's content: quotation mark and backslash escaped, control
// bytes and DEL as escapes; every other byte copied as it is.
std::string json_escape(std::string_view bytes);

class JsonReport : public ReportSink, public ListingSink {
 public:
  explicit JsonReport(ReportStream stream);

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
  IoStatus write_line(std::string line);

  ReportStream stream_;
};

}  // namespace runner
