// The report formats, in one table: the command line accepts their names,
// and a run or a listing makes its reports from them. A new format is a new
// row here.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runner/report/report_layout.hpp"
#include "runner/report/report_stream.hpp"
#include "runner/report/sink.hpp"

namespace runner {

struct ReportFormat {
  std::string_view name;
  // Accepted only with -Z unstable-options.
  bool unstable;
  // Colors its result words when it writes to a terminal.
  bool colors;
  std::unique_ptr<ReportSink> (*run_report)(ReportStream stream, const ReportLayout& layout);
  std::unique_ptr<ListingSink> (*listing_report)(ReportStream stream);
};

std::span<const ReportFormat> report_formats();

// The format of that name, or none.
const ReportFormat* find_report_format(std::string_view name);

// "pretty, terse, json or junit": the names as messages list them.
std::string report_format_names();

}  // namespace runner
