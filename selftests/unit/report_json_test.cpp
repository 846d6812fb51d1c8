// JSON event lines, byte for byte: key order, spaces, escaping, numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "report_fixtures.hpp"
#include "runner/report/json_report.hpp"
#include "runner/report/report_numbers.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::benchmark_named;
using report_test::CapturedFile;
using report_test::ignored_named;
using report_test::test_named;
using runner::JsonReport;
using runner::RunSummary;
using runner::TestOutcome;

// Holds no character that JSON escapes, so the expected lines can splice it in exactly as it
// stands.
const std::string kName = "stream_and_hook_check_deliver_exactly_once";

// Feeds a single finished test to a fresh report and returns what was written. No suite or start
// event comes first, so the result line must not depend on one. The checks in here are EXPECT,
// since the ASSERT macros return void and would not compile in a function that returns a string.
std::string finished_line(const runner::TestDescriptor& desc, const TestOutcome& outcome,
                          std::optional<runner::Duration> time, const std::string& output,
                          bool show_output = false) {
  CapturedFile out;
  JsonReport report(out.stream(), show_output);
  EXPECT_FALSE(report.test_finished({desc, outcome, time, output}));
  return out.contents();
}

TEST(JsonReport, OnePassingTestIsFourLines) {
  CapturedFile out;
  JsonReport report(out.stream());
  const auto desc = test_named(kName);
  // Report calls return an error that tests false on success, so each ASSERT_FALSE means the line
  // was written.
  ASSERT_FALSE(report.run_started({1, std::nullopt}));
  ASSERT_FALSE(report.test_started({desc}));
  // Without a measured time the result line has no exec_time key at all, rather than a zero or
  // null one.
  ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), std::nullopt, ""}));
  RunSummary summary;
  summary.total = 1;
  summary.passed = 1;
  summary.exec_time = 1500ms;
  const runner::RunVerdict verdict = report.run_finished({summary});
  EXPECT_FALSE(verdict.error);
  EXPECT_TRUE(verdict.succeeded);
  // Key order is part of the check: a started line puts event before name, a result line puts name
  // before event. The 1500 ms of the summary come out as seconds, 1.5.
  EXPECT_EQ(out.flushed(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" +
                kName +
                "\" }\n"
                "{ \"type\": \"test\", \"name\": \"" +
                kName +
                "\", \"event\": \"ok\" }\n"
                "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 1, \"failed\": 0, "
                "\"ignored\": 0, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": 1.5 }\n");
}

TEST(JsonReport, FailedRunSeedTimeoutAndSummaryWithoutDuration) {
  CapturedFile out;
  JsonReport report(out.stream());
  // The seed is the largest unsigned 64-bit value. It has to be printed as an integer: a trip
  // through double would round it to 18446744073709551616.
  ASSERT_FALSE(report.run_started({3, 18446744073709551615ull}));
  // The 60 second interval is passed in but does not appear in the timeout line, which carries
  // only the name.
  ASSERT_FALSE(report.test_running_long({test_named("t"), std::chrono::seconds(60)}));
  // The three tests are one failed, one ignored and one measured; the four filtered out come on
  // top of the total. exec_time stays unset, so the closing line must end without that key.
  RunSummary summary;
  summary.total = 3;
  summary.failed = 1;
  summary.ignored = 1;
  summary.measured = 1;
  summary.filtered_out = 4;
  // A failed test and a failed write are reported apart: here error is empty while succeeded is
  // false.
  const runner::RunVerdict verdict = report.run_finished({summary});
  EXPECT_FALSE(verdict.error);
  EXPECT_FALSE(verdict.succeeded);
  EXPECT_EQ(out.flushed(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3, \"shuffle_seed\": "
            "18446744073709551615 }\n"
            "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"t\" }\n"
            "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, "
            "\"ignored\": 1, \"measured\": 1, \"filtered_out\": 4 }\n");
}

// Compares after each call, because one comparison at the end would also pass for a report that
// held its lines back until then. Each expected value is the whole text so far, not only the
// newest line.
TEST(JsonReport, EachLineLeavesTheBufferAsItIsWritten) {
  // A reader on a pipe follows the run, and a crash loses no written event.
  const std::string started =
      "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n";
  const std::string test_started =
      "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"t\" }\n";
  CapturedFile out;
  JsonReport report(out.stream());
  ASSERT_FALSE(report.run_started({1, std::nullopt}));
  EXPECT_EQ(out.flushed(), started);
  ASSERT_FALSE(report.test_started({test_named("t")}));
  EXPECT_EQ(out.flushed(), started + test_started);
  ASSERT_FALSE(report.test_finished({test_named("t"), TestOutcome::ok(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(), started + test_started +
                               "{ \"type\": \"test\", \"name\": \"t\", \"event\": \"ok\" }\n");
}

TEST(JsonReport, ResultLineOfEachOutcome) {
  const auto t = test_named("t");
  struct Case {
    runner::TestDescriptor desc;
    TestOutcome outcome;
    std::optional<runner::Duration> time;
    std::string output;
    bool show_output;
    std::string tail;  // what follows { "type": "test", "name": "t",
  };
  // Optional keys follow a fixed order: exec_time, stdout, then message or reason. A failed test
  // shows its output regardless of show_output, a passing one only with the flag and only if the
  // output is not empty. The ignore message comes from the descriptor, not from the outcome. In
  // the last row 0xc3 opens a two-byte sequence that 0x28 cannot continue, so 0xc3 alone becomes
  // U+FFFD and the bracket survives.
  const std::vector<Case> cases = {
      {t, TestOutcome::failed(), std::nullopt, "x\n", false,
       R"("event": "failed", "stdout": "x\n" })"},
      {t, TestOutcome::ok(), std::nullopt, "out", false, R"("event": "ok" })"},
      {t, TestOutcome::ok(), std::nullopt, "out", true, R"("event": "ok", "stdout": "out" })"},
      {t, TestOutcome::ok(), std::nullopt, "", true, R"("event": "ok" })"},
      {t, TestOutcome::ok(), 731us, "", false, R"("event": "ok", "exec_time": 0.000731 })"},
      {t, TestOutcome::failed_with_message("expected \"boom\"\nfound"), 2s, "o", false,
       R"("event": "failed", "exec_time": 2, "stdout": "o", "message": "expected \"boom\"\nfound" })"},
      {t, TestOutcome::time_limit_exceeded(), 1500ms, "slow", false,
       R"("event": "failed", "exec_time": 1.5, "stdout": "slow", "reason": "time limit exceeded" })"},
      {ignored_named("t"), TestOutcome::ignored(), std::nullopt, "", false,
       R"("event": "ignored" })"},
      {ignored_named("t", "needs \\net"), TestOutcome::ignored(), std::nullopt, "", false,
       R"("event": "ignored", "message": "needs \\net" })"},
      {t, TestOutcome::failed(), std::nullopt, "bad \xc3\x28 utf8", false,
       "\"event\": \"failed\", \"stdout\": \"bad \xef\xbf\xbd( utf8\" }"},
  };
  // The common start of the line is added here, so a row states only the part that varies.
  for (const Case& c : cases) {
    EXPECT_EQ(finished_line(c.desc, c.outcome, c.time, c.output, c.show_output),
              R"({ "type": "test", "name": "t", )" + c.tail + "\n");
  }
}

// Deviation is the third summary value minus the second: 3 - 1 = 2. A throughput of 0 drops the
// mib_per_second key, while 42 is printed. The time and the output handed in with a benchmark
// leave no trace in its line.
TEST(JsonReport, BenchLine) {
  const auto b = benchmark_named("b");
  EXPECT_EQ(finished_line(b, TestOutcome::bench_result({1.5, 1, 3, 100, 0}), 1s, "ignored output"),
            R"({ "type": "bench", "name": "b", "median": 1.5, "deviation": 2 })"
            "\n");
  EXPECT_EQ(
      finished_line(b, TestOutcome::bench_result({1000, 1000, 1000, 0, 42}), std::nullopt, ""),
      R"({ "type": "bench", "name": "b", "median": 1000, "deviation": 0, "mib_per_second": 42 })"
      "\n");
}

TEST(JsonReport, EscapingTable) {
  struct Case {
    std::string raw;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"tab\there", R"(tab\there)"},
      {"say \"hi\"", R"(say \"hi\")"},
      {"back\\slash", R"(back\\slash)"},
      {"\x1b[31m", R"(\u001b[31m)"},
      {"del\x7f", R"(del\u007f)"},
      {std::string("nul\0end", 7), R"(nul\u0000end)"},
      {"\b\f\n\r\x01\x1f", R"(\b\f\n\r\u0001\u001f)"},
      {"caf\xc3\xa9 \xe2\x82\xac /", "caf\xc3\xa9 \xe2\x82\xac /"},
      // Names are escaped byte by byte: invalid UTF-8 passes unchanged.
      {"\xff", "\xff"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::json_escape(c.raw), c.escaped) << c.escaped;

  // Runs the same escapes through a full line, once in the name and once in the output.
  EXPECT_EQ(
      finished_line(test_named("a\tb\"c\x1b"), TestOutcome::failed(), std::nullopt, "\t\"\x1b"),
      R"({ "type": "test", "name": "a\tb\"c\u001b", "event": "failed", "stdout": "\t\"\u001b" })"
      "\n");
}

TEST(JsonReport, Numbers) {
  struct Case {
    double value;
    std::string text;
  };
  // Expects the shortest digits that read back as the same double, without an exponent even for
  // 1e21 and 1e-7. The sum 0.1 + 0.2 is not the double nearest 0.3, so it needs all 17 digits.
  const std::vector<Case> cases = {
      {1.5, "1.5"},
      {0.000731, "0.000731"},
      {2, "2"},
      {0, "0"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::shortest_decimal(c.value), c.text);
  // This is an exact comparison of doubles, so the conversion has to land on the very value the
  // literal 0.000731 has, not on a neighbour.
  EXPECT_EQ(runner::seconds_of(std::chrono::nanoseconds(731000)), 0.000731);
}

TEST(JsonReport, Listing) {
  auto race = test_named(kName);
  // The path has one backslash; JSON doubles it, and the C++ literal of the expected text doubles
  // it again, hence four below.
  race.source_path = "tests\\stream_hook_race.cpp";
  race.start_line = 117;
  race.start_col = 4;
  race.end_line = 117;
  race.end_col = 46;
  // Source path and positions are left unset here, and the listing still writes their keys, as an
  // empty string and zeros.
  auto bench = benchmark_named("b");
  bench.ignore = true;
  bench.ignore_message = "slow \"one\"";

  CapturedFile out;
  JsonReport report(out.stream());
  ASSERT_FALSE(report.discovery_started({}));
  ASSERT_FALSE(report.test_discovered({race, "test"}));
  // The kind word becomes the type value as given, so a listed benchmark has type "benchmark"
  // while its result line says "bench".
  ASSERT_FALSE(report.test_discovered({bench, "benchmark"}));
  // The counts are tests, benchmarks and ignored. The total is tests plus benchmarks, 1 + 1 = 2;
  // ignored entries are already among them and are not added again.
  ASSERT_FALSE(report.discovery_finished({{1, 1, 1}}));
  EXPECT_EQ(out.flushed(),
            "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" +
                kName +
                "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
                "\"tests\\\\stream_hook_race.cpp\", \"start_line\": 117, \"start_col\": 4, "
                "\"end_line\": 117, \"end_col\": 46 }\n"
                "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"b\", "
                "\"ignore\": true, \"ignore_message\": \"slow \\\"one\\\"\", \"source_path\": "
                "\"\", \"start_line\": 0, \"start_col\": 0, \"end_line\": 0, \"end_col\": 0 }\n"
                "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": "
                "1, \"total\": 2, \"ignored\": 1 }\n");
}

}  // namespace
