// The terse report: marks, progress lines, failure lines, bench lines and
// its summary, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixtures.hpp"
#include "runner/report/terse_report.hpp"

namespace {

using report_test::benchmark_named;
using report_test::CapturedFile;
using report_test::finish_tests;
using report_test::ignored_named;
using report_test::readable_terminal;
using report_test::test_named;
using runner::RunSummary;
using runner::TerseReport;
using runner::TestOutcome;

// The leading newline ends the line of marks still open when the run finishes. No run time is set
// in the summary, so the line has no "finished in" part.
const std::string kSummaryOk200 =
    "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out\n\n";

// A progress count closes the line after 87 marks, so 200 tests print as 87 + 87 + 26. The last 26
// marks get no count, because the summary follows them directly. Starting a plain test writes
// nothing.
TEST(TerseReport, TwoHundredPassingTests) {
  CapturedFile out;
  TerseReport report(out.stream(), {});
  const auto desc = test_named("t");
  ASSERT_FALSE(report.run_started({200, std::nullopt}));
  for (int i = 0; i < 200; ++i) {
    ASSERT_FALSE(report.test_started({desc}));
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), std::nullopt, ""}));
  }
  RunSummary summary;
  summary.total = 200;
  summary.passed = 200;
  EXPECT_TRUE(report.run_finished({summary}).succeeded);
  EXPECT_EQ(out.flushed(), "\nrunning 200 tests\n" + std::string(87, '.') + " 87/200\n" +
                               std::string(87, '.') + " 174/200\n" + std::string(26, '.') +
                               kSummaryOk200);
}

// Five dots are open when "bad" fails, so " 5/10" closes their line first. The failure is result 6
// and the ignored test result 7, so "late" closes the single "i" with " 7/10". A test over its
// time limit prints the same FAILED line as any other failure.
TEST(TerseReport, FailureAfterFiveDotsClosesTheLineFirst) {
  CapturedFile out;
  TerseReport report(out.stream(), {});
  ASSERT_FALSE(report.run_started({10, std::nullopt}));
  for (int i = 0; i < 5; ++i) {
    ASSERT_FALSE(report.test_finished({test_named("t"), TestOutcome::ok(), std::nullopt, ""}));
  }
  ASSERT_FALSE(report.test_finished({test_named("bad"), TestOutcome::failed(), std::nullopt, ""}));
  // The failure line counts as a result: the next progress line says 7.
  ASSERT_FALSE(report.test_finished({test_named("t"), TestOutcome::ignored(), std::nullopt, ""}));
  ASSERT_FALSE(report.test_finished(
      {test_named("late"), TestOutcome::time_limit_exceeded(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(),
            "\nrunning 10 tests\n..... 5/10\nbad --- FAILED\ni 7/10\nlate --- FAILED\n");
}

// No mark is open when the first test fails, so there is no line to close and no count to write.
// The failure's message is not printed here, and the next mark starts on a fresh line.
TEST(TerseReport, FailureFirstHasNoProgressLineBeforeIt) {
  CapturedFile out;
  TerseReport report(out.stream(), {});
  ASSERT_FALSE(report.run_started({3, std::nullopt}));
  ASSERT_FALSE(report.test_finished(
      {test_named("bad"), TestOutcome::failed_with_message("m"), std::nullopt, ""}));
  ASSERT_FALSE(report.test_finished({test_named("t"), TestOutcome::ok(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(), "\nrunning 3 tests\nbad --- FAILED\n.");
}

// Only the marks and the word FAILED are colored; the count and the test's name stay plain. No
// run_started is sent, so the total is still 0 and the count reads 2/0.
TEST(TerseReport, ColoredMarks) {
  CapturedFile out;
  TerseReport report(out.stream(readable_terminal(out)), {.use_color = true});
  ASSERT_FALSE(report.test_finished({test_named("t"), TestOutcome::ok(), std::nullopt, ""}));
  ASSERT_FALSE(report.test_finished({test_named("t"), TestOutcome::ignored(), std::nullopt, ""}));
  ASSERT_FALSE(report.test_finished({test_named("x"), TestOutcome::failed(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(), "<2>.</><3>i</> 2/0\nx --- <1>FAILED</>\n");
}

// The spread is the third value less the second, 1010.5 - 990 = 20.50, and the median of 1000 is
// printed with a thousands separator. The name "a" is padded to three characters because of
// `max_name_len`.
TEST(TerseReport, BenchLinesAndTheirLineStart) {
  runner::BenchSummary bench{1000, 990, 1010.5, 0, 25};
  const auto a = benchmark_named("a");
  {
    CapturedFile out;
    // Both the start and the finish are sent, yet "test a" must appear only once in the output.
    TerseReport report(out.stream(), {.max_name_len = 3});
    ASSERT_FALSE(report.test_started({a}));
    ASSERT_FALSE(report.test_finished({a, TestOutcome::bench_result(bench), std::nullopt, ""}));
    // A bench line leaves the counters alone: a failure right after it
    // writes no progress line.
    ASSERT_FALSE(report.test_finished({test_named("x"), TestOutcome::failed(), std::nullopt, ""}));
    EXPECT_EQ(out.flushed(),
              "test a   ... bench:       1,000.00 ns/iter (+/- 20.50) = 25 MB/s\nx --- FAILED\n");
  }
  {
    CapturedFile out;
    // With several threads, lines begun by different tests could mix, so nothing may be written at
    // the start, and the finish event writes the whole line. The text ends up the same as in the
    // block above.
    TerseReport report(out.stream(), {.max_name_len = 3, .is_multithreaded = true});
    ASSERT_FALSE(report.test_started({a}));
    EXPECT_EQ(out.flushed(), "");
    ASSERT_FALSE(report.test_finished({a, TestOutcome::bench_result(bench), std::nullopt, ""}));
    EXPECT_EQ(out.flushed(), "test a   ... bench:       1,000.00 ns/iter (+/- 20.50) = 25 MB/s\n");
  }
  {
    // Plain tests get no line start in the terse report.
    CapturedFile out;
    TerseReport report(out.stream(), {});
    ASSERT_FALSE(report.test_started({test_named("t")}));
    EXPECT_EQ(out.flushed(), "");
  }
}

// The message is repeated only when the run has exactly one test and that test carries a message.
// A missing message or a total of 2 leaves just the summary. An ignored test does not make the run
// fail.
TEST(TerseReport, IgnoreMessageOfTheOnlyTestFollowsTheSummary) {
  const std::string summary_line =
      "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n";
  struct Case {
    // Given both to run_started and to the summary, so the two agree on the size of the run.
    std::size_t total;
    runner::TestDescriptor desc;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, ignored_named("t", "needs network"),
       "\nrunning 1 test\ni" + summary_line + "test: t, ignore_message: needs network\n\n"},
      {1, ignored_named("t"), "\nrunning 1 test\ni" + summary_line},
      {2, ignored_named("t", "needs network"), "\nrunning 2 tests\ni" + summary_line},
  };
  for (const Case& c : cases) {
    RunSummary summary;
    summary.total = c.total;
    summary.ignored = 1;
    CapturedFile out;
    TerseReport report(out.stream(), {});
    ASSERT_FALSE(report.run_started({c.total, std::nullopt}));
    ASSERT_FALSE(report.test_finished({c.desc, TestOutcome::ignored(), std::nullopt, ""}));
    EXPECT_TRUE(report.run_finished({summary}).succeeded);
    EXPECT_EQ(out.flushed(), c.expected);
  }
}

// The counts passed to discovery_finished say one test, yet no closing line is written. The long
// name is printed in full, followed by its kind.
TEST(TerseReport, ListingHasNoCountLine) {
  CapturedFile out;
  TerseReport report(out.stream(), {});
  ASSERT_FALSE(report.discovery_started({}));
  ASSERT_FALSE(
      report.test_discovered({test_named("stream_and_hook_check_deliver_exactly_once"), "test"}));
  ASSERT_FALSE(report.discovery_finished({{1, 0, 0}}));
  EXPECT_EQ(out.flushed(), "stream_and_hook_check_deliver_exactly_once: test\n");
}

}  // namespace
