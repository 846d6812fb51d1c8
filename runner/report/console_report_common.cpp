/*
 * Formats and writes the pieces of console output that the reports have in common. The text
 * helpers turn numbers, durations and descriptors into strings, and the write functions assemble
 * these into lines for the stream. A write function made of several writes returns at the first
 * error, so part of its text may already be out by then.
 */
#include "runner/report/console_report_common.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/utf8.hpp"
#include "runner/report/report_numbers.hpp"

namespace runner {
namespace {

std::string printf_double(const char* format, double value) {
  char buffer[400];  // wide enough for any double in fixed notation
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  // A negative result from snprintf means a formatting error and gives an empty string.
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// "60 seconds", "1 second"; "1500 milliseconds" when not whole seconds.
std::string duration_words(std::chrono::milliseconds duration) {
  const auto count_words = [](long long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
  };
  // Zero also takes this branch and reads "0 seconds".
  if (duration.count() % 1000 == 0)
    return count_words(duration.count() / 1000, "second");
  return count_words(duration.count(), "millisecond");
}

}  // namespace

// Peels off billions, millions and thousands in turn, then prints the rest with two decimals:
// 1234567.5 gives "1,", "234," and "567.50". Nothing above billions is split further, so 1e12
// reads "1000,000,000,000.00".
std::string grouped_number(double n) {
  std::string out;
  bool written = false;
  for (double size : {1e9, 1e6, 1e3}) {
    // Once a group is out, the later ones are printed even when zero and padded to three digits,
    // so 1000005 keeps its "000,". The floor matters because "%.0f" rounds: 1999 would otherwise
    // start with "2,".
    if (written || n / size >= 1) {
      // Printed from the double so that numbers past 2^64 are still exact digits.
      out += printf_double(written ? "%03.0f" : "%.0f", std::floor(n / size));
      out += ',';
      written = true;
    }
    n = std::fmod(n, size);
  }
  // Width six is three digits, the point and two decimals, which keeps the zeros of 5.25 after a
  // comma as "005.25".
  out += printf_double(written ? "%06.2f" : "%.2f", n);
  return out;
}

std::string bench_samples_text(const BenchSummary& summary) {
  std::string median = grouped_number(summary.median);
  // Right-aligns the median in 14 columns so that benchmark lines match up; "1,234.50" gets six
  // blanks, and a longer number is kept whole.
  if (median.size() < 14)
    median.insert(0, 14 - median.size(), ' ');
  std::string text = median + " ns/iter (+/- " + grouped_number(summary.spread()) + ")";
  if (summary.mb_per_s != 0)
    text += " = " + std::to_string(summary.mb_per_s) + " MB/s";
  return text;
}

// Being ignored takes precedence: a test that is ignored and also expects a failure gets no mode
// word.
std::string_view test_mode_word(const TestDescriptor& desc) {
  if (desc.ignore)
    return {};
  if (desc.expected_failure.kind != ExpectedFailure::Kind::No)
    return "should panic";
  return {};
}

// Only benchmarks are padded, so their figures line up. A benchmark run once like a test holds
// another body type and keeps its bare name. The width is counted in bytes.
std::string shown_name(const TestDescriptor& desc, std::size_t max_name_len) {
  std::string name = desc.name;
  if (desc.is_benchmark() && name.size() < max_name_len)
    name.append(max_name_len - name.size(), ' ');
  return name;
}

std::string seconds_text(Duration duration, int decimals) {
  const double seconds = seconds_of(duration);
  const std::string format = "%." + std::to_string(decimals) + "fs";
  return printf_double(format.c_str(), seconds);
}

// Ends without a line break, because the result follows on the same line: "test a::b - should
// panic ... ".
IoStatus write_test_line_start(ReportStream& stream, const TestDescriptor& desc,
                               std::size_t max_name_len) {
  const std::string_view mode = test_mode_word(desc);
  std::string text = "test " + shown_name(desc, max_name_len);
  if (!mode.empty()) {
    text += " - ";
    text += mode;
  }
  text += " ... ";
  return stream.plain(text);
}

IoStatus write_running_line(ReportStream& stream, std::size_t total,
                            std::optional<std::uint64_t> shuffle_seed) {
  if (IoStatus error = stream.plain("\n"))
    return error;
  std::string text = "running " + std::to_string(total) + (total == 1 ? " test" : " tests");
  if (shuffle_seed)
    text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  text += '\n';
  return stream.plain(text);
}

IoStatus write_running_long_line(ReportStream& stream, const TestDescriptor& desc,
                                 std::chrono::milliseconds running_for) {
  return stream.plain("test " + desc.name + " has been running for over " +
                      duration_words(running_for) + "\n");
}

// The title appears twice: first above the captured outputs, in the order of the list, then above
// the sorted names. Tests without output appear only among the names.
IoStatus write_results_section(ReportStream& stream, const ResultList& results,
                               std::string_view title) {
  const std::string title_line = "\n" + std::string(title) + ":\n";
  if (IoStatus error = stream.plain(title_line))
    return error;

  // The views point into the descriptors' own names, so the descriptors must stay alive until the
  // names are written.
  std::vector<std::string_view> names;
  std::string outputs;
  for (const auto& [desc, output] : results) {
    names.push_back(desc->name);
    if (output.empty())
      continue;
    outputs += "---- " + desc->name + " stdout ----\n";
    // Captured output may hold arbitrary bytes, so it is decoded before it joins the text.
    outputs += platform::decode_utf8_lossy(output);
    outputs += '\n';
  }
  if (!outputs.empty()) {
    if (IoStatus error = stream.plain("\n"))
      return error;
    if (IoStatus error = stream.plain(outputs))
      return error;
  }

  if (IoStatus error = stream.plain(title_line))
    return error;
  std::sort(names.begin(), names.end());
  for (std::string_view name : names) {
    if (IoStatus error = stream.plain("    " + std::string(name) + "\n"))
      return error;
  }
  return {};
}

IoStatus write_summary_line(ReportStream& stream, const RunSummary& summary, bool use_color) {
  if (IoStatus error = stream.plain("\ntest result: "))
    return error;
  // Failures alone decide the word; ignored or filtered tests leave it at "ok".
  const bool ok = summary.failed == 0;
  // The word is written by itself so that the color covers nothing else on the line.
  if (IoStatus error =
          stream.colored(ok ? "ok" : "FAILED", ok ? color::kGreen : color::kRed, use_color)) {
    return error;
  }
  std::string counts = ". " + std::to_string(summary.passed) + " passed; " +
                       std::to_string(summary.failed) + " failed; " +
                       std::to_string(summary.ignored) + " ignored; " +
                       std::to_string(summary.measured) + " measured; " +
                       std::to_string(summary.filtered_out) + " filtered out";
  if (summary.exec_time)
    counts += "; finished in " + seconds_text(*summary.exec_time, 2);
  if (IoStatus error = stream.plain(counts))
    return error;
  return stream.plain("\n\n");
}

// Lists only the repeated tests that failed at least once, such as "a::b: failed 2 of 5 runs
// (first at run 3)". With no failures nothing is written, not even the closing blank line.
IoStatus write_repeat_tallies(ReportStream& stream, const RunSummary& summary) {
  std::string lines;
  for (const RepeatTally& tally : summary.repeat_tallies) {
    if (tally.failures == 0)
      continue;
    lines += tally.test->name + ": failed " + std::to_string(tally.failures) + " of " +
             std::to_string(tally.runs) + (tally.runs == 1 ? " run" : " runs") + " (first at run " +
             std::to_string(tally.first_failed_run) + ")\n";
  }
  if (lines.empty())
    return {};
  return stream.plain(lines + "\n");
}

IoStatus write_listing_line(ReportStream& stream, const TestDescriptor& desc,
                            std::string_view kind_word) {
  return stream.plain(desc.name + ": " + std::string(kind_word) + "\n");
}

}  // namespace runner
