// The log file of --logfile: created (or emptied) when a run or a listing
// starts, then one line per finished or listed test.
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "runner/records.hpp"
#include "runner/report/sink.hpp"

namespace runner {

class LogFileSink : public ReportSinkBase, public ListingSinkBase {
 public:
  // The sink over a new (or emptied) file at `path`, UTF-8 text.
  static platform::Result<std::unique_ptr<LogFileSink>, IoStatus> open(const std::string& path);

  IoStatus test_finished(const TestFinished& event) override;
  IoStatus test_discovered(const TestDiscovered& event) override;

 private:
  LogFileSink(std::ofstream file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  IoStatus append(std::string_view line);

  std::ofstream file_;
  std::string path_;
};

// Creates the file, emptying an existing one, into `file`. An error names
// the path.
IoStatus open_log_file(const std::string& path, std::optional<std::ofstream>& file);

// Appends `line` and a line break. The line is flushed at once so that a
// write error is seen here, not when the file is closed. An error names no
// path (the stream does not know it).
IoStatus append_log_line(std::ofstream& file, std::string_view line);

// The log line of a finished test, without its line break.
std::string finished_test_log_line(const TestDescriptor& desc, const TestOutcome& outcome,
                                   std::optional<Duration> exec_time);

}  // namespace runner
