// The pretty report: run lines, result words, time suffixes, sections,
// summary and listing, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "report_fixtures.hpp"
#include "runner/report/pretty_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::benchmark_named;
using report_test::CapturedFile;
using report_test::finish_tests;
using report_test::ignored_named;
using report_test::readable_terminal;
using report_test::test_named;
using runner::Duration;
using runner::PrettyReport;
using runner::RunSummary;
using runner::TestOutcome;

// Spliced into the expected run lines and the listing, which print a test name as it is.
const std::string kName = "stream_and_hook_check_deliver_exactly_once";

// Describes a run in which all tests passed; the fixed 1270 ms appear in the summary line as
// 1.27s.
RunSummary passed_summary(std::size_t passed) {
  RunSummary summary;
  summary.total = passed;
  summary.passed = passed;
  summary.exec_time = 1270ms;
  return summary;
}

// Gives each of three kinds its own default limits. Kind::Unknown has no entry, which the colour
// test below relies on.
runner::TimeOptions default_time_options() {
  runner::TimeOptions options;
  options.unit = runner::default_limits(runner::Kind::Unit);
  options.integration = runner::default_limits(runner::Kind::Integration);
  options.doc_test = runner::default_limits(runner::Kind::DocTest);
  return options;
}

TEST(PrettyReport, OnePassingTestWithOneWorkerFlushesEveryPart) {
  CapturedFile out;
  // Empty options mean a single worker: the name is written when the test starts and the result
  // word is added to the same line when it ends.
  PrettyReport report(out.stream(), {});
  const auto desc = test_named(kName);
  RunSummary before;
  before.total = 1;

  // Each step must be on the screen at once, not sitting in a buffer.
  ASSERT_FALSE(report.run_started({1, std::nullopt}));
  EXPECT_EQ(out.flushed(), "\nrunning 1 test\n");
  ASSERT_FALSE(report.test_started({desc}));
  EXPECT_EQ(out.flushed(), "\nrunning 1 test\ntest " + kName + " ... ");
  ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(), "\nrunning 1 test\ntest " + kName + " ... ok\n");
  // Both the counts and the time in the last line come from this summary, not from the events
  // before it.
  const runner::RunVerdict verdict = report.run_finished({passed_summary(1)});
  EXPECT_FALSE(verdict.error);
  EXPECT_TRUE(verdict.succeeded);
  EXPECT_EQ(out.flushed(),
            "\nrunning 1 test\ntest " + kName +
                " ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 "
                "filtered out; finished in 1.27s\n\n");
}

TEST(PrettyReport, ManyWorkersWriteTheWholeLineWhenTheTestEnds) {
  CapturedFile out;
  // With several workers a half-written line could be cut by another test, so test_started writes
  // nothing and test_finished writes the whole line.
  PrettyReport report(out.stream(), {.is_multithreaded = true});
  const auto first = test_named("first");
  const auto second = test_named("second");
  // The second argument is the shuffle seed, which is added to the header in brackets; the count
  // of 2 also switches the word to "tests".
  ASSERT_FALSE(report.run_started({2, 7}));
  ASSERT_FALSE(report.test_started({first}));
  ASSERT_FALSE(report.test_started({second}));
  EXPECT_EQ(out.contents(), "\nrunning 2 tests (shuffle seed: 7)\n");
  // The second test ends first, so lines must follow the order of finishing, not of starting.
  ASSERT_FALSE(report.test_finished({second, TestOutcome::ok(), std::nullopt, ""}));
  // This notice is a line of its own, and the result of the same test later still repeats the full
  // name.
  ASSERT_FALSE(report.test_running_long({first, std::chrono::seconds(60)}));
  ASSERT_FALSE(report.test_finished({first, TestOutcome::failed(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(),
            "\nrunning 2 tests (shuffle seed: 7)\n"
            "test second ... ok\n"
            "test first has been running for over 60 seconds\n"
            "test first ... FAILED\n");
}

TEST(PrettyReport, ResultWordOfEachOutcome) {
  // The first value is the median in nanoseconds, printed with a thousands separator. The +/-
  // figure is the third value minus the second, here 0.
  runner::BenchSummary bench{1000, 1000, 1000, 50000, 0};
  struct Case {
    runner::TestDescriptor desc;
    TestOutcome outcome;
    std::string line;
  };
  // The failure message "why" is not part of the result line, whereas an ignore reason is. Only
  // the time limit adds words after FAILED.
  const std::vector<Case> cases = {
      {test_named("t"), TestOutcome::ok(), "test t ... ok\n"},
      {test_named("t"), TestOutcome::failed(), "test t ... FAILED\n"},
      {test_named("t"), TestOutcome::failed_with_message("why"), "test t ... FAILED\n"},
      {ignored_named("t"), TestOutcome::ignored(), "test t ... ignored\n"},
      {ignored_named("t", "slow"), TestOutcome::ignored(), "test t ... ignored, slow\n"},
      {test_named("t"), TestOutcome::time_limit_exceeded(),
       "test t ... FAILED (time limit exceeded)\n"},
      {benchmark_named("t"), TestOutcome::bench_result(bench),
       "test t ... bench:       1,000.00 ns/iter (+/- 0.00)\n"},
  };
  for (const Case& c : cases) {
    CapturedFile out;
    // With several workers test_finished alone gives the full line; with one worker the "test t
    // ... " part would be missing, as it comes from test_started.
    PrettyReport report(out.stream(), {.is_multithreaded = true});
    ASSERT_FALSE(report.test_finished({c.desc, c.outcome, std::nullopt, ""}));
    EXPECT_EQ(out.flushed(), c.line) << c.line;
  }
}

TEST(PrettyReport, LongRunningLineSaysTheInterval) {
  // An interval of whole seconds is given in seconds and anything else in milliseconds, so 1500 ms
  // is not shortened to 1 second. The unit is singular for exactly 1.
  const struct {
    std::chrono::milliseconds interval;
    const char* words;
  } cases[] = {
      {std::chrono::seconds(60), "60 seconds"},
      {std::chrono::seconds(1), "1 second"},
      {std::chrono::milliseconds(1500), "1500 milliseconds"},
      {std::chrono::milliseconds(1), "1 millisecond"},
  };
  for (const auto& c : cases) {
    CapturedFile out;
    PrettyReport report(out.stream(), {});
    ASSERT_FALSE(report.test_running_long({test_named("t"), c.interval}));
    EXPECT_EQ(out.flushed(), std::string("test t has been running for over ") + c.words + "\n");
  }
}

TEST(PrettyReport, ModeWordInTheLineStart) {
  // An expected failure adds "- should panic" after the name, with or without an expected message.
  // An ignored test does not get the words even if it expects a failure.
  auto should_panic = test_named("p");
  should_panic.expected_failure = runner::ExpectedFailure::with_message("x");
  auto plain = test_named("b");
  auto ignored_panic = ignored_named("i");
  ignored_panic.expected_failure = runner::ExpectedFailure::yes();

  CapturedFile out;
  PrettyReport report(out.stream(), {});
  // The list holds pointers, so the descriptors are not copied.
  for (const auto* desc : {&should_panic, &plain, &ignored_panic}) {
    ASSERT_FALSE(report.test_started({*desc}));
  }
  // No test is finished here, so the three line starts run on without a line break.
  EXPECT_EQ(out.flushed(), "test p - should panic ... test b ... test i ... ");
}

TEST(PrettyReport, BenchmarksAreAlignedToTheWidestNameOnlyWhenRunAsBenchmarks) {
  CapturedFile out;
  // A width of 3 pads "a" with two spaces and leaves "abc" as it is, which puts the dots in one
  // column.
  PrettyReport report(out.stream(), {.max_name_len = 3});
  // The figure is right-aligned: 12.50 with its leading spaces takes the same 15 characters after
  // the colon as 1,000.00 does in the result word test.
  runner::BenchSummary bench{12.5, 10, 10, 0, 0};
  for (const char* name : {"a", "abc"}) {
    const auto desc = benchmark_named(name);
    ASSERT_FALSE(report.test_started({desc}));
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::bench_result(bench), std::nullopt, ""}));
  }
  // The same function run once as a plain test keeps its own width.
  auto once = benchmark_named("a");
  // The body type decides about padding: with BenchmarkOnce the same name is written without extra
  // spaces although max_name_len is still 3.
  once.body = runner::BenchmarkOnce{};
  ASSERT_FALSE(report.test_started({once}));
  EXPECT_EQ(out.flushed(),
            "test a   ... bench:          12.50 ns/iter (+/- 0.00)\n"
            "test abc ... bench:          12.50 ns/iter (+/- 0.00)\n"
            "test a ... ");
}

TEST(PrettyReport, TimeSuffixIsShownOnlyWithTimeOptions) {
  const auto desc = test_named("t");
  {
    CapturedFile out;
    PrettyReport report(out.stream(),
                        {.time_options = default_time_options(), .is_multithreaded = true});
    // Times are rounded to three decimals: 20 microseconds show as 0.000, and 1.234567 seconds as
    // 1.235.
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), 20us, ""}));
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::failed(), 1234567us, ""}));
    // A result without a measured time has no suffix even with time options.
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), std::nullopt, ""}));
    EXPECT_EQ(out.flushed(), "test t ... ok <0.000s>\ntest t ... FAILED <1.235s>\ntest t ... ok\n");
  }
  {
    CapturedFile out;
    PrettyReport report(out.stream(), {.is_multithreaded = true});
    // The time is measured here too, but without time options it is not shown.
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), 20us, ""}));
    EXPECT_EQ(out.flushed(), "test t ... ok\n");
  }
}

TEST(PrettyReport, TimeSuffixColorFollowsTheLimitsOfTheTestKind) {
  struct Case {
    runner::Kind kind;
    Duration time;
    std::string suffix;
  };
  // Integration: warn 500 ms, critical 1000 ms; unit: 50 ms and 100 ms.
  const std::vector<Case> cases = {
      {runner::Kind::Integration, 499ms, " <0.499s>"},
      {runner::Kind::Integration, 500ms, "<3> <0.500s></>"},
      {runner::Kind::Integration, 999ms, "<3> <0.999s></>"},
      {runner::Kind::Integration, 1000ms, "<1> <1.000s></>"},
      {runner::Kind::Unit, 60ms, "<3> <0.060s></>"},
      {runner::Kind::Unit, 100ms, "<1> <0.100s></>"},
      {runner::Kind::Unknown, 100ms, " <0.100s>"},
  };
  for (const Case& c : cases) {
    CapturedFile out;
    // The readable terminal makes colour changes visible as text: a number in angle brackets
    // starts a colour and </> ends it.
    PrettyReport report(out.stream(readable_terminal(out)),
                        {.use_color = true, .time_options = default_time_options()});
    // One worker and no start event, so the line holds just the result word and the suffix.
    ASSERT_FALSE(report.test_finished({test_named("t", c.kind), TestOutcome::ok(), c.time, ""}));
    EXPECT_EQ(out.flushed(), "<2>ok</>" + c.suffix + "\n") << c.suffix;
  }
}

TEST(PrettyReport, ColorsOnlyWithATerminalAndColorOn) {
  const auto desc = test_named("t");
  // The counts in the result line come from this summary even where the events differ: an ignored
  // test is reported below, yet the line says 0 ignored. No time is set, so "finished in" is
  // missing.
  RunSummary failed;
  failed.total = 2;
  failed.passed = 1;
  failed.failed = 1;
  struct Case {
    bool terminal;
    bool use_color;
    std::string expected;
  };
  // Colour needs both a terminal and the option; with either one missing the text is the same
  // without the marks. The first "failures:" section is for captured output and is empty here, the
  // second lists the names.
  const std::vector<Case> cases = {
      {true, true,
       "<2>ok</>\n<1>FAILED</>\n<3>ignored, slow</>\n\nfailures:\n\nfailures:\n    t\n\n"
       "test result: <1>FAILED</>. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {true, false,
       "ok\nFAILED\nignored, slow\n\nfailures:\n\nfailures:\n    t\n\n"
       "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
      {false, true,
       "ok\nFAILED\nignored, slow\n\nfailures:\n\nfailures:\n    t\n\n"
       "test result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n"},
  };
  for (const Case& c : cases) {
    CapturedFile out;
    PrettyReport report(out.stream(c.terminal ? readable_terminal(out) : nullptr),
                        {.use_color = c.use_color});
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::ok(), std::nullopt, ""}));
    // The report has to remember this name until run_finished, since the summary holds only
    // counts.
    ASSERT_FALSE(report.test_finished({desc, TestOutcome::failed(), std::nullopt, ""}));
    ASSERT_FALSE(report.test_finished(
        {ignored_named("t", "slow"), TestOutcome::ignored(), std::nullopt, ""}));
    const runner::RunVerdict verdict = report.run_finished({failed});
    EXPECT_FALSE(verdict.error);
    EXPECT_FALSE(verdict.succeeded);
    EXPECT_EQ(out.flushed(), c.expected);
  }
}

TEST(PrettyReport, Listing) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    runner::DiscoveryCounts counts;
    std::string expected;
  };
  // The blank line before the totals appears only after at least one entry, so an empty listing
  // starts directly with them. A count of 1 takes the singular. The third count, ignored tests, is
  // not printed.
  const std::vector<Case> cases = {
      {{{kName, "test"}}, {1, 0, 0}, kName + ": test\n\n1 test, 0 benchmarks\n"},
      {{}, {0, 0, 0}, "0 tests, 0 benchmarks\n"},
      {{{"a", "benchmark"}, {"b", "test"}, {"c", "test"}},
       {2, 1, 1},
       "a: benchmark\nb: test\nc: test\n\n2 tests, 1 benchmark\n"},
  };
  for (const Case& c : cases) {
    CapturedFile out;
    PrettyReport report(out.stream(), {});
    ASSERT_FALSE(report.discovery_started({}));
    for (const auto& [name, kind] : c.entries) {
      // The descriptor is that of a plain test even for "a"; the word after the colon comes from
      // the kind passed beside it.
      ASSERT_FALSE(report.test_discovered({test_named(name), kind}));
    }
    ASSERT_FALSE(report.discovery_finished({c.counts}));
    EXPECT_EQ(out.flushed(), c.expected);
  }
}

TEST(PrettyReport, AWriteErrorStopsTheOperationAndIsReturned) {
  // A stream opened for reading only refuses every write.
  std::FILE* read_only = std::fopen(PROJECT_SOURCE_DIR "/CMakeLists.txt", "rb");
  // Stops here if the file cannot be opened, as the report below would otherwise work on a null
  // stream.
  ASSERT_NE(read_only, nullptr);
  PrettyReport report(runner::ReportStream(read_only), {});
  // For these two calls a true value is the expected result: it is the write error itself.
  EXPECT_TRUE(report.run_started({1, std::nullopt}));
  EXPECT_TRUE(report.test_started({test_named("t")}));
  // The summary says that all tests passed, yet the verdict must not be a success, because the
  // report could not be written.
  const runner::RunVerdict verdict = report.run_finished({passed_summary(1)});
  EXPECT_TRUE(verdict.error);
  EXPECT_FALSE(verdict.succeeded);
  std::fclose(read_only);
}

}  // namespace
