// The log file of --logfile: created (or emptied) when a run or a listing
// starts, then one line per finished or listed test.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "runner/records.hpp"

namespace runner {

// Creates the file, emptying an existing one, into `file`.
IoStatus open_log_file(const std::string& path, std::optional<std::ofstream>& file);

// Appends `line` and a line break. The line is flushed at once so that a
// write error is seen here, not when the file is closed.
IoStatus append_log_line(std::ofstream& file, std::string_view line);

// The log line of a finished test, without its line break.
std::string finished_test_log_line(const TestDescriptor& desc, const TestOutcome& outcome,
                                   std::optional<Duration> exec_time);

}  // namespace runner
