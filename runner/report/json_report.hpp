// JSON event lines: one object per line, each handed to the stream in a
// single write, for tools that follow a run or read a listing.
#pragma once

#include <string>
#include <string_view>

#include "runner/records.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/sink.hpp"

namespace runner {

// A JSON string's content: quotation mark and backslash escaped, control
// bytes and DEL as escapes; every other byte copied as it is.
std::string json_escape(std::string_view bytes);

class JsonReport : public ReportSinkBase, public ListingSinkBase {
 public:
  // `show_output`: the output of passed tests goes into their events too.
  explicit JsonReport(ReportStream stream, bool show_output = false);

  IoStatus run_started(const RunStarted& event) override;
  IoStatus test_started(const TestStarted& event) override;
  IoStatus test_running_long(const TestRunningLong& event) override;
  IoStatus test_finished(const TestFinished& event) override;
  RunVerdict run_finished(const RunFinished& event) override;

  IoStatus discovery_started(const DiscoveryStarted& event) override;
  IoStatus test_discovered(const TestDiscovered& event) override;
  IoStatus discovery_finished(const DiscoveryFinished& event) override;

 private:
  IoStatus write_line(std::string line);

  ReportStream stream_;
  bool show_output_;
};

}  // namespace runner
