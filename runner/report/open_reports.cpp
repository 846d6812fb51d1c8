/*
 * Turns the parsed options into ready sinks: a format is found by its name, a stream is opened for
 * it, and the format's own factory builds the sink over that stream. Console reports go to
 * standard output and may be colored, while a file report gets a stream that owns its new file.
 * open_run_sinks then joins the log file, the console report built beforehand and the file reports
 * into one RunSinks.
 */
#include "runner/report/open_reports.hpp"

#include "platform/console.hpp"
#include "runner/report/formats.hpp"
#include "runner/report/log_file_sink.hpp"

namespace runner {
namespace {

// The command line accepts only names from the table.
const ReportFormat& format_named(const std::string& name) {
  // A name that is not found falls back to the first entry, so the table must not be empty.
  const ReportFormat* format = find_report_format(name);
  return format != nullptr ? *format : report_formats().front();
}

ReportLayout layout_for(const RunnerOptions& options, bool use_color, std::size_t max_name_len,
                        bool is_multithreaded) {
  return ReportLayout{use_color, options.time_options, max_name_len, is_multithreaded,
                      options.show_output};
}

}  // namespace

std::unique_ptr<ReportSink> make_console_run_report(const RunnerOptions& options,
                                                    const Settings& settings,
                                                    std::size_t max_name_len,
                                                    bool is_multithreaded) {
  const ReportFormat& format = format_named(options.format);
  // A format without colors settles this to false before the color choice is consulted, so it
  // stays uncolored even with ColorChoice::Always. The same value decides both the stream's
  // terminal and the layout, which keeps the two in step.
  const bool use_color = format.colors && run_uses_color(options.color, options.nocapture,
                                                         platform::stdout_is_terminal());
  return format.run_report(open_stdout_stream(use_color, settings),
                           layout_for(options, use_color, max_name_len, is_multithreaded));
}

std::unique_ptr<ListingSink> make_console_listing_report(const RunnerOptions& options) {
  // A listing never colors, so its stream needs no terminal.
  return format_named(options.format).listing_report(ReportStream(stdout));
}

platform::Result<std::unique_ptr<ReportSink>, IoStatus> open_run_report_file(
    const ReportFile& file, const RunnerOptions& options, std::size_t max_name_len,
    bool is_multithreaded) {
  auto stream = ReportStream::to_new_file(file.path);
  if (!stream)
    return stream.error();
  return format_named(file.format)
      .run_report(std::move(stream).value(),
                  layout_for(options, false, max_name_len, is_multithreaded));
}

platform::Result<std::unique_ptr<ListingSink>, IoStatus> open_listing_report_file(
    const ReportFile& file) {
  auto stream = ReportStream::to_new_file(file.path);
  if (!stream)
    return stream.error();
  return format_named(file.format).listing_report(std::move(stream).value());
}

platform::Result<RunSinks, IoStatus> open_run_sinks(const RunnerOptions& options,
                                                    std::unique_ptr<ReportSink> console,
                                                    std::size_t max_name_len,
                                                    bool is_multithreaded) {
  RunSinks sinks;
  // Being first in the list puts each event in the log before a later sink can fail and end the
  // round.
  if (options.logfile) {
    auto log = LogFileSink::open(*options.logfile);
    if (!log)
      return log.error();
    sinks.add(std::move(log).value());
  }
  sinks.add(std::move(console));
  // An early return destroys `sinks` and the reports opened so far, but files already created or
  // emptied stay that way.
  for (const ReportFile& file : options.report_files) {
    auto report = open_run_report_file(file, options, max_name_len, is_multithreaded);
    if (!report)
      return report.error();
    sinks.add(std::move(report).value());
  }
  return sinks;
}

}  // namespace runner
