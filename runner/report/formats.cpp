/*
 * Binds each format name to a pair of small factory functions, one for a run and one for a
 * listing, in a constant table that the lookups below read. A factory takes the stream by value
 * and moves it into the new report, which the caller then owns. The console reports receive the
 * whole layout, while the JSON and JUnit ones take just its show_output.
 */
#include "runner/report/formats.hpp"

#include <array>

#include "runner/report/json_report.hpp"
#include "runner/report/junit_report.hpp"
#include "runner/report/pretty_report.hpp"
#include "runner/report/terse_report.hpp"

namespace runner {
namespace {

std::unique_ptr<ReportSink> pretty_run(ReportStream stream, const ReportLayout& layout) {
  return std::make_unique<PrettyReport>(std::move(stream), layout);
}
std::unique_ptr<ListingSink> pretty_listing(ReportStream stream) {
  return std::make_unique<PrettyReport>(std::move(stream), ReportLayout{});
}

std::unique_ptr<ReportSink> terse_run(ReportStream stream, const ReportLayout& layout) {
  return std::make_unique<TerseReport>(std::move(stream), layout);
}
std::unique_ptr<ListingSink> terse_listing(ReportStream stream) {
  return std::make_unique<TerseReport>(std::move(stream), ReportLayout{});
}

std::unique_ptr<ReportSink> json_run(ReportStream stream, const ReportLayout& layout) {
  return std::make_unique<JsonReport>(std::move(stream), layout.show_output);
}
std::unique_ptr<ListingSink> json_listing(ReportStream stream) {
  return std::make_unique<JsonReport>(std::move(stream));
}

std::unique_ptr<ReportSink> junit_run(ReportStream stream, const ReportLayout& layout) {
  return std::make_unique<JunitReport>(std::move(stream), layout.show_output);
}

// In the order messages list them.
constexpr std::array kFormats = {
    ReportFormat{"pretty", false, true, pretty_run, pretty_listing},
    ReportFormat{"terse", false, true, terse_run, terse_listing},
    ReportFormat{"json", true, false, json_run, json_listing},
    // A JUnit document has no listing form; a listing is then the plain one.
    ReportFormat{"junit", true, false, junit_run, pretty_listing},
};

}  // namespace

std::span<const ReportFormat> report_formats() {
  return kFormats;
}

// The result points into the constant table, so it stays valid for the whole program and must not
// be deleted. The match is exact and case-sensitive.
const ReportFormat* find_report_format(std::string_view name) {
  for (const ReportFormat& format : kFormats) {
    if (format.name == name)
      return &format;
  }
  return nullptr;
}

std::string report_format_names() {
  std::string names;
  for (std::size_t i = 0; i < kFormats.size(); ++i) {
    // The last name is joined with " or ", the ones before it with a comma: of four names, i = 1
    // and 2 get ", " and i = 3 gets " or ".
    if (i != 0)
      names += i + 1 == kFormats.size() ? " or " : ", ";
    names += kFormats[i].name;
  }
  return names;
}

}  // namespace runner
