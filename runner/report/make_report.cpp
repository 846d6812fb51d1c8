/*
 * Picks the report for a run or a listing by the format option and builds it over standard output.
 * For the console formats of a run, one colour decision goes to both the stream and the report's
 * settings, so the two agree. JSON, JUnit and listings always get a stream without colour. The
 * caller owns the result.
 */
#include <memory>

#include "platform/console.hpp"
#include "runner/report/json_report.hpp"
#include "runner/report/junit_report.hpp"
#include "runner/report/pretty_report.hpp"
#include "runner/report/report.hpp"
#include "runner/report/terse_report.hpp"

namespace runner {
namespace {

bool colour_for_run(const RunnerOptions& options) {
  return run_uses_colour(options.color, options.nocapture, platform::stdout_is_terminal());
}

}  // namespace

std::unique_ptr<ReportSink> make_run_report(const RunnerOptions& options, std::size_t max_name_len,
                                            bool is_multithreaded) {
  switch (options.format) {
    case OutputFormat::Pretty: {
      const bool use_color = colour_for_run(options);
      return std::make_unique<PrettyReport>(
          open_stdout_stream(use_color),
          PrettyReport::Settings{use_color, options.time_options, max_name_len, is_multithreaded});
    }
    case OutputFormat::Terse: {
      const bool use_color = colour_for_run(options);
      return std::make_unique<TerseReport>(
          open_stdout_stream(use_color),
          TerseReport::Settings{use_color, max_name_len, is_multithreaded});
    }
    case OutputFormat::Json:
      // show_output keeps its default of false here and for JUnit, so the output of passed tests
      // is left out.
      return std::make_unique<JsonReport>(open_stdout_stream(false));
    case OutputFormat::Junit:
      return std::make_unique<JunitReport>(open_stdout_stream(false));
  }
  // Reached only with a format value that no case names; the caller then gets null.
  return nullptr;
}

std::unique_ptr<ListingSink> make_listing_report(const RunnerOptions& options) {
  // A listing never colours, so its stream needs no terminal.
  switch (options.format) {
    case OutputFormat::Pretty:
    // JunitReport is a sink for runs only, so its listing is the pretty one.
    case OutputFormat::Junit:
      return std::make_unique<PrettyReport>(open_stdout_stream(false), PrettyReport::Settings{});
    case OutputFormat::Terse:
      return std::make_unique<TerseReport>(open_stdout_stream(false), TerseReport::Settings{});
    case OutputFormat::Json:
      return std::make_unique<JsonReport>(open_stdout_stream(false));
  }
  return nullptr;
}

}  // namespace runner
