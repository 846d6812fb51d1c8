/*
 * Writes a plain text log with one flushed line per finished or discovered test. LogFileSink keeps
 * the open stream and its path together and leaves the work to free functions that need no sink.
 * Opening and appending both clear errno first and read it after a failure, and the sink adds the
 * path to an error from appending.
 */
#include "runner/report/log_file_sink.hpp"

#include <cerrno>
#include <system_error>

#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "runner/report/console_report_common.hpp"

namespace runner {
namespace {

// The stream library does not say why an operation failed; errno of the
// underlying call does, when it was set (callers clear it first).
IoStatus last_error() {
  const int code = errno;
  if (code != 0)
    return platform::errno_error_code(code);
  // A code of 0 would read as success, so a failure that left errno untouched gets a general
  // stream error.
  return std::make_error_code(std::io_errc::stream);
}

}  // namespace

platform::Result<std::unique_ptr<LogFileSink>, IoStatus> LogFileSink::open(
    const std::string& path) {
  std::optional<std::ofstream> file;
  if (IoStatus error = open_log_file(path, file))
    return error;
  // The constructor is private and out of reach for std::make_unique, hence the plain new.
  return std::unique_ptr<LogFileSink>(new LogFileSink(std::move(*file), path));
}

IoStatus LogFileSink::append(std::string_view line) {
  if (IoStatus error = append_log_line(file_, line))
    return IoStatus(error.code(), path_);
  return {};
}

IoStatus LogFileSink::test_finished(const TestFinished& event) {
  return append(finished_test_log_line(event.desc, event.outcome, event.exec_time));
}

IoStatus LogFileSink::test_discovered(const TestDiscovered& event) {
  return append(std::string(event.kind_word) + " " + event.desc.name);
}

IoStatus open_log_file(const std::string& path, std::optional<std::ofstream>& file) {
  errno = 0;
  // The path is UTF-8 text; the stream opens it in the system's own form.
  std::ofstream stream(platform::path_from_utf8(path),
                       std::ios::out | std::ios::trunc | std::ios::binary);
  if (!stream.is_open())
    return IoStatus(last_error().code(), path);
  file = std::move(stream);
  return {};
}

IoStatus append_log_line(std::ofstream& file, std::string_view line) {
  errno = 0;
  file.write(line.data(), static_cast<std::streamsize>(line.size()));
  // The file is open in binary mode, so the line break stays a single byte on every platform.
  file.put('\n');
  file.flush();
  // Stream error flags stay set, so one check covers the write, the put and the flush. After one
  // failure, later appends to the same stream fail too.
  if (!file.good())
    return last_error();
  return {};
}

// The outcome comes first, then the name, then the time if known: a test passed in 12 ms gives "ok
// a::b <0.012s>".
std::string finished_test_log_line(const TestDescriptor& desc, const TestOutcome& outcome,
                                   std::optional<Duration> exec_time) {
  std::string line;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      line = "ok";
      break;
    case TestOutcome::Kind::Failed:
      line = "failed";
      break;
    case TestOutcome::Kind::FailedWithMessage:
      line = "failed: " + outcome.message;
      break;
    case TestOutcome::Kind::Ignored:
      line = desc.ignore_message ? "ignored: " + *desc.ignore_message : "ignored";
      break;
    case TestOutcome::Kind::Bench:
      line = bench_samples_text(outcome.bench);
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      line = "failed (time limit exceeded)";
      break;
  }
  line += ' ';
  line += desc.name;
  if (exec_time)
    line += " <" + seconds_text(*exec_time, 3) + ">";
  return line;
}

}  // namespace runner
