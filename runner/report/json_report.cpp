/*
 * Turns the events of a run or a listing into JSON text put together by hand. Each handler
 * composes one whole object and passes it to write_line, which adds the line break and hands the
 * line to the stream. Names, messages and captured output go through json_string, which quotes and
 * escapes them. Nothing is remembered from one event to the next, so the totals come from the
 * counts in the closing event. The two closing handlers also flush the stream, so a late write
 * error still reaches the caller.
 */
#include "runner/report/json_report.hpp"

#include <utility>

#include "platform/utf8.hpp"
#include "runner/report/report_numbers.hpp"

namespace runner {
namespace {

std::string json_string(std::string_view bytes) {
  return "\"" + json_escape(bytes) + "\"";
}

}  // namespace

// Bytes from 0x80 up are copied unchanged, so the result is valid UTF-8 only if the input was.
// That is why test_finished decodes captured output before it comes here.
std::string json_escape(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Plain char may be signed. A byte such as 0xC3 would then be negative, pass the test for
    // control bytes below and index kHex out of range.
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

JsonReport::JsonReport(ReportStream stream, bool show_output)
    : stream_(std::move(stream)), show_output_(show_output) {}

IoStatus JsonReport::write_line(std::string line) {
  // One write per event, its line break included, so that nothing written
  // to standard output in between can split a line; flushed at once, so a
  // reader on a pipe follows the run and a crash loses no finished event.
  line += '\n';
  return stream_.plain(line);
}

IoStatus JsonReport::run_started(const RunStarted& event) {
  std::string line =
      R"({ "type": "suite", "event": "started", "test_count": )" + std::to_string(event.total);
  // The key is left out when the run is not shuffled, so a reader can tell that from a seed of 0.
  if (event.shuffle_seed)
    line += R"(, "shuffle_seed": )" + std::to_string(*event.shuffle_seed);
  return write_line(line + " }");
}

IoStatus JsonReport::test_started(const TestStarted& event) {
  return write_line(R"({ "type": "test", "event": "started", "name": )" +
                    json_string(event.desc.name) + " }");
}

IoStatus JsonReport::test_running_long(const TestRunningLong& event) {
  return write_line(R"({ "type": "test", "event": "timeout", "name": )" +
                    json_string(event.desc.name) + " }");
}

// A benchmark returns early with an object type of its own, without exec_time or stdout. For the
// other outcomes the switch settles the event word and at most one extra member, and the line is
// then built in a fixed order: name, event, exec_time, stdout, extra.
IoStatus JsonReport::test_finished(const TestFinished& finished) {
  const TestDescriptor& desc = finished.desc;
  const TestOutcome& outcome = finished.outcome;
  const std::string& output = finished.output;
  if (outcome.kind == TestOutcome::Kind::Bench) {
    const BenchSummary& bench = outcome.bench;
    std::string line = R"({ "type": "bench", "name": )" + json_string(desc.name) +
                       R"(, "median": )" + shortest_decimal(bench.median) + R"(, "deviation": )" +
                       shortest_decimal(bench.spread());
    // The key says MiB, but the figure is the megabytes (10^6 bytes) per
    // second the console reports show; readers know the key by this name.
    if (bench.mb_per_s != 0)
      line += R"(, "mib_per_second": )" + std::to_string(bench.mb_per_s);
    return write_line(line + " }");
  }

  std::string_view event;
  // A complete key and value without a leading comma, which is added where the member is appended.
  // Empty means that there is nothing to append.
  std::string extra;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      event = "ok";
      break;
    case TestOutcome::Kind::Failed:
      event = "failed";
      break;
    case TestOutcome::Kind::FailedWithMessage:
      event = "failed";
      extra = R"("message": )" + json_string(outcome.message);
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      // A timeout shares the event word of other failures, so the reason member is what tells it
      // apart.
      event = "failed";
      extra = R"("reason": "time limit exceeded")";
      break;
    case TestOutcome::Kind::Ignored:
      event = "ignored";
      if (desc.ignore_message)
        extra = R"("message": )" + json_string(*desc.ignore_message);
      break;
    case TestOutcome::Kind::Bench:
      break;
  }

  std::string line = R"({ "type": "test", "name": )" + json_string(desc.name) + R"(, "event": ")" +
                     std::string(event) + "\"";
  if (finished.exec_time)
    line += R"(, "exec_time": )" + shortest_decimal(seconds_of(*finished.exec_time));
  // A passed test shows its output on request only. Every other outcome that gets this far shows
  // whatever output it has.
  const bool show = show_output_ || outcome.kind != TestOutcome::Kind::Ok;
  if (!output.empty() && show) {
    // A test can print any bytes, while JSON text must be valid UTF-8, so broken sequences are
    // replaced before escaping.
    line += R"(, "stdout": )" + json_string(platform::decode_utf8_lossy(output));
  }
  if (!extra.empty())
    line += ", " + extra;
  return write_line(line + " }");
}

// The verdict reports success only when no test failed and both the write and the flush worked. A
// run without any tests therefore succeeds.
RunVerdict JsonReport::run_finished(const RunFinished& event) {
  const RunSummary& summary = event.summary;
  std::string line =
      R"({ "type": "suite", "event": ")" + std::string(summary.failed == 0 ? "ok" : "failed") +
      R"(", "passed": )" + std::to_string(summary.passed) + R"(, "failed": )" +
      std::to_string(summary.failed) + R"(, "ignored": )" + std::to_string(summary.ignored) +
      R"(, "measured": )" + std::to_string(summary.measured) + R"(, "filtered_out": )" +
      std::to_string(summary.filtered_out);
  if (summary.exec_time)
    line += R"(, "exec_time": )" + shortest_decimal(seconds_of(*summary.exec_time));
  if (IoStatus error = write_line(line + " }"))
    return {error, false};
  // The last event: make sure every line has left the buffer, so that a
  // failing output shows as an error of the run rather than silently at exit.
  if (IoStatus error = stream_.flush())
    return {error, false};
  return {{}, summary.failed == 0};
}

IoStatus JsonReport::discovery_started(const DiscoveryStarted&) {
  return write_line(R"({ "type": "suite", "event": "discovery" })");
}

// All keys are written for every test, so ignore_message is an empty string when there is no
// message. An ignored test without a message thus looks the same as one whose message is empty.
IoStatus JsonReport::test_discovered(const TestDiscovered& event) {
  const TestDescriptor& desc = event.desc;
  const std::string line =
      R"({ "type": ")" + std::string(event.kind_word) + R"(", "event": "discovered", "name": )" +
      json_string(desc.name) + R"(, "ignore": )" + (desc.ignore ? "true" : "false") +
      R"(, "ignore_message": )" + json_string(desc.ignore_message.value_or("")) +
      R"(, "source_path": )" + json_string(desc.source_path) + R"(, "start_line": )" +
      std::to_string(desc.start_line) + R"(, "start_col": )" + std::to_string(desc.start_col) +
      R"(, "end_line": )" + std::to_string(desc.end_line) + R"(, "end_col": )" +
      std::to_string(desc.end_col) + " }";
  return write_line(line);
}

// The total leaves the ignored count out of the sum, as a separate figure: 5 tests and 2
// benchmarks with 1 ignored give a total of 7.
IoStatus JsonReport::discovery_finished(const DiscoveryFinished& event) {
  const DiscoveryCounts& counts = event.counts;
  const std::string line = R"({ "type": "suite", "event": "completed", "tests": )" +
                           std::to_string(counts.tests) + R"(, "benchmarks": )" +
                           std::to_string(counts.benchmarks) + R"(, "total": )" +
                           std::to_string(counts.tests + counts.benchmarks) + R"(, "ignored": )" +
                           std::to_string(counts.ignored) + " }";
  if (IoStatus error = write_line(line))
    return error;
  return stream_.flush();
}

}  // namespace runner
