#include "runner/report/console_report.hpp"

#include <utility>

#include "runner/report/console_report_common.hpp"

namespace runner {

ConsoleReport::ConsoleReport(ReportStream stream, const ReportLayout& layout)
    : stream_(std::move(stream)), layout_(layout), results_(layout.show_output) {}

IoStatus ConsoleReport::test_running_long(const TestRunningLong& event) {
  return write_running_long_line(stream_, event.desc, event.running_for);
}

IoStatus ConsoleReport::test_discovered(const TestDiscovered& event) {
  return write_listing_line(stream_, event.desc, event.kind_word);
}

}  // namespace runner
