/*
 * Checks how one test is judged and run, from pure decision functions up to real worker threads.
 * The judging tests feed hand-made failures and times to the runner's functions and start no
 * thread. The start tests pass a descriptor through run_test and look at the finished result and
 * at whether a worker existed. The prestart tests call prestart_worker, start_test and the results
 * queue themselves, because the order of those calls is what they check. Test bodies mostly report
 * back through locals captured by reference, so those locals have to outlive the thread that runs
 * the body.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_settings.hpp"
#include "platform/thread.hpp"
#include "run_fixtures.hpp"
#include "runner/bencher.hpp"
#include "runner/capture.hpp"
#include "runner/run/execution.hpp"
#include "runner/run/results_queue.hpp"
#include "runner/source_path.hpp"
#include "runner/test_failure.hpp"
#include "runner/thread_name.hpp"
#include "runner/timing.hpp"
#include "selftests/support/thread_names.hpp"

namespace {

using namespace std::chrono_literals;
using runner::Duration;
using runner::ExpectedFailure;
using runner::FinishedTest;
using runner::RaisedFailure;
using runner::ResultsQueue;
using runner::RunnerOptions;
using runner::TestDescriptor;
using runner::TestOutcome;
using runner::TestResult;
using unit_fixtures::expect_report_head;
using unit_fixtures::plain;
using unit_fixtures::run_test;
using unit_fixtures::Started;
using Kind = TestOutcome::Kind;

// At 54 bytes this is longer than the 15 that Linux keeps of a thread name. A test using it can
// therefore tell the runner's own full name from the one the system shows.
constexpr const char* kLongName = "execution_worker_with_a_name_longer_than_fifteen_bytes";

// ---- judge_outcome ---------------------------------------------------------

struct JudgeCase {
  const char* label;
  // What the descriptor says about failing: not at all, in any way, or with a text that contains a
  // given substring.
  ExpectedFailure expected;
  std::string source_path;
  // Empty when the body returned normally. Otherwise it is the failure as the worker would have
  // caught it, either with a text or with only a type name.
  std::optional<RaisedFailure> failure;
  Kind kind;
  // Compared in every row, so kinds that carry no message have to leave it empty.
  std::string message;
};

// The type name stays empty here, since a failure with a text is judged by that text alone.
RaisedFailure text_failure(std::string text) {
  return RaisedFailure{true, std::move(text), {}};
}
// The counterpart for thrown values that have no text: is_text is false and only the type name can
// be shown.
RaisedFailure typed_failure(std::string type) {
  return RaisedFailure{false, {}, std::move(type)};
}

// Crosses the three expectations with success, a text failure and a non-text failure. The place in
// the messages is put together from the row's path and the line and column 117:4, which come from
// the descriptor that plain makes. An empty path drops the whole "at ..." part instead of printing
// a bare line and column.
TEST(ExecutionJudge, EveryRowOfTheTable) {
  // The substring search is exact: "abc" is found in "xxabcxx" but not in "ABC". An empty
  // substring is found even in an empty text, so that row passes. Where the text does not match,
  // both texts are shown quoted, so a tab or a line feed appears as an escape and cannot break the
  // layout of the message.
  const std::vector<JudgeCase> cases = {
      {"no/success", ExpectedFailure::no(), "t.cpp", std::nullopt, Kind::Ok, ""},
      {"no/raised", ExpectedFailure::no(), "t.cpp", text_failure("boom"), Kind::Failed, ""},
      {"no/raised non-text", ExpectedFailure::no(), "t.cpp", typed_failure("int"), Kind::Failed,
       ""},
      {"yes/raised", ExpectedFailure::yes(), "t.cpp", text_failure("boom"), Kind::Ok, ""},
      {"yes/raised non-text", ExpectedFailure::yes(), "t.cpp", typed_failure("int"), Kind::Ok, ""},
      {"yes/success", ExpectedFailure::yes(), "tests/stream_hook_race.cpp", std::nullopt,
       Kind::FailedWithMessage,
       "test did not panic as expected at tests/stream_hook_race.cpp:117:4"},
      {"yes/success without path", ExpectedFailure::yes(), "", std::nullopt,
       Kind::FailedWithMessage, "test did not panic as expected"},
      {"with message/success", ExpectedFailure::with_message("abc"), "a/b.cpp", std::nullopt,
       Kind::FailedWithMessage, "test did not panic as expected at a/b.cpp:117:4"},
      {"with message/contained", ExpectedFailure::with_message("abc"), "t.cpp",
       text_failure("xxabcxx"), Kind::Ok, ""},
      {"with message/empty substring", ExpectedFailure::with_message(""), "t.cpp", text_failure(""),
       Kind::Ok, ""},
      {"with message/not contained", ExpectedFailure::with_message("abc"), "t.cpp",
       text_failure("xyz"), Kind::FailedWithMessage,
       "panic did not contain expected string\n"
       "      panic message: \"xyz\"\n"
       " expected substring: \"abc\""},
      {"with message/case differs", ExpectedFailure::with_message("abc"), "t.cpp",
       text_failure("ABC"), Kind::FailedWithMessage,
       "panic did not contain expected string\n"
       "      panic message: \"ABC\"\n"
       " expected substring: \"abc\""},
      {"with message/quoted both", ExpectedFailure::with_message("say \"hi\""), "t.cpp",
       text_failure("a\tb\n"), Kind::FailedWithMessage,
       "panic did not contain expected string\n"
       "      panic message: \"a\\tb\\n\"\n"
       " expected substring: \"say \\\"hi\\\"\""},
      {"with message/non-text", ExpectedFailure::with_message("abc"), "t.cpp", typed_failure("int"),
       Kind::FailedWithMessage,
       "expected panic with string value,\n"
       " found non-string value: `int`\n"
       "     expected substring: \"abc\""},
  };
  for (const JudgeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestDescriptor d = plain("t", [] { return TestResult{}; });
    d.expected_failure = c.expected;
    d.source_path = c.source_path;
    // With neither time options nor a measured time the time check has nothing to compare, so the
    // verdict depends on the expectation and the failure alone.
    const TestOutcome outcome = runner::judge_outcome(d, c.failure, std::nullopt, std::nullopt);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
  }
}

TEST(ExecutionJudge, QuotesTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain it's", "\"plain it's\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a \"q\"", "\"a \\\"q\\\"\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
      {"esc\x1b del\x7f", "\"esc\\u{1b} del\\u{7f}\""},
      {"bell\x07", "\"bell\\u{7}\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable non-ASCII kept
      {"c1\xc2\x85", "\"c1\\u{85}\""},                               // NEL, a C1 control
      {"bom\xef\xbb\xbf", "\"bom\\u{feff}\""},                       // invisible format char
      {"bad\xff", "\"bad\\x{ff}\""},                                 // not UTF-8
      {"cut\xe2\x82", "\"cut\\x{e2}\\x{82}\""},                      // truncated sequence
  };
  for (const auto& [text, quoted] : cases) {
    SCOPED_TRACE(quoted);
    EXPECT_EQ(runner::quote_text(text), quoted);
  }
}

// ---- the time check --------------------------------------------------------

TEST(ExecutionJudge, TimeCheckTurnsOnlyOkIntoTimeLimitExceeded) {
  // The second duration of each pair is the critical limit. The three kinds do not all share one
  // pair, so a unit test at 150 ms is over its limit of 100 ms although an integration test would
  // still be far below 1000 ms.
  runner::TimeOptions enforcing;
  enforcing.fail_on_critical = true;
  enforcing.unit = {50ms, 100ms};
  enforcing.integration = {500ms, 1000ms};
  enforcing.doc_test = {500ms, 1000ms};
  // Same limits with only the flag changed, so the row that uses it shows that the flag, not the
  // limits, decides whether a slow test fails.
  runner::TimeOptions reporting = enforcing;
  reporting.fail_on_critical = false;

  struct TimeCase {
    const char* label;
    // The kind of test, which selects the limits. The unqualified Kind of the last field is the
    // alias for the kind of outcome.
    runner::Kind kind;
    ExpectedFailure expected;
    std::optional<RaisedFailure> failure;
    std::optional<runner::TimeOptions> options;
    // Empty when nothing was measured. The verdict then stays as it is even with enforcing
    // options.
    std::optional<Duration> time;
    Kind outcome;
  };
  // The expectation is judged first and the time second. A raised "boom" under an expected failure
  // becomes Ok, and its 3000 ms then turn that into TimeLimitExceeded. The same 3000 ms leave a
  // wrong failure text at FailedWithMessage, so the real cause is not hidden by the time. The
  // limit itself counts as exceeded: 1000 ms fails and 999 ms passes.
  const std::vector<TimeCase> cases = {
      {"passes after 1.2 s", runner::Kind::Integration, ExpectedFailure::no(), std::nullopt,
       enforcing, 1200ms, Kind::TimeLimitExceeded},
      {"exactly critical", runner::Kind::Integration, ExpectedFailure::no(), std::nullopt,
       enforcing, 1000ms, Kind::TimeLimitExceeded},
      {"just below critical", runner::Kind::Integration, ExpectedFailure::no(), std::nullopt,
       enforcing, 999ms, Kind::Ok},
      {"unit kind has its own limit", runner::Kind::Unit, ExpectedFailure::no(), std::nullopt,
       enforcing, 150ms, Kind::TimeLimitExceeded},
      {"fails after 1.2 s", runner::Kind::Integration, ExpectedFailure::no(), text_failure("boom"),
       enforcing, 1200ms, Kind::Failed},
      {"expected failure that passed late", runner::Kind::Integration, ExpectedFailure::yes(),
       text_failure("boom"), enforcing, 3000ms, Kind::TimeLimitExceeded},
      {"wrong failure stays as it is", runner::Kind::Integration,
       ExpectedFailure::with_message("abc"), text_failure("xyz"), enforcing, 3000ms,
       Kind::FailedWithMessage},
      {"only reporting", runner::Kind::Integration, ExpectedFailure::no(), std::nullopt, reporting,
       5000ms, Kind::Ok},
      {"no time measured", runner::Kind::Integration, ExpectedFailure::no(), std::nullopt,
       enforcing, std::nullopt, Kind::Ok},
      {"no time options", runner::Kind::Integration, ExpectedFailure::no(), std::nullopt,
       std::nullopt, 5000ms, Kind::Ok},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestDescriptor d = plain("t", [] { return TestResult{}; });
    d.test_kind = c.kind;
    d.expected_failure = c.expected;
    EXPECT_EQ(runner::judge_outcome(d, c.failure, c.options, c.time).kind, c.outcome);
  }
}

// ---- the join rule ---------------------------------------------------------

TEST(ExecutionJoinRule, OnlyAnOkOfAFailedWorkerChanges) {
  struct JoinCase {
    // Whether the worker's thread ended in a failure of its own, apart from the outcome it had
    // already reported.
    bool worker_failed;
    TestOutcome before;
    Kind kind;
    std::string message;
  };
  // Only a failed worker with an Ok outcome is rewritten. Outcomes that already tell of a failure
  // keep their kind and message, so "earlier" is not replaced by the later news, and Ignored stays
  // Ignored.
  const std::vector<JoinCase> cases = {
      {false, TestOutcome::ok(), Kind::Ok, ""},
      {true, TestOutcome::ok(), Kind::FailedWithMessage, "panicked after reporting success"},
      {true, TestOutcome::failed(), Kind::Failed, ""},
      {true, TestOutcome::failed_with_message("earlier"), Kind::FailedWithMessage, "earlier"},
      {true, TestOutcome::time_limit_exceeded(), Kind::TimeLimitExceeded, ""},
      {true, TestOutcome::ignored(), Kind::Ignored, ""},
      {false, TestOutcome::failed(), Kind::Failed, ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // A copy is needed because apply_join_rule changes the outcome in place and the table is
    // const.
    TestOutcome outcome = cases[i].before;
    runner::apply_join_rule(cases[i].worker_failed, outcome);
    EXPECT_EQ(outcome.kind, cases[i].kind);
    EXPECT_EQ(outcome.message, cases[i].message);
  }
}

// ---- start_test ------------------------------------------------------------

TEST(ExecutionStartTest, IgnoredTestsDoNotRun) {
  // A test can be ignored through its own descriptor or by the caller's flag. Each round sets
  // exactly one of the two, so either has to be enough by itself.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "descriptor");
    std::atomic<int> calls{0};
    TestDescriptor d = plain("ignored_one", [&] {
      ++calls;
      return TestResult{};
    });
    d.ignore = !force;
    RunnerOptions options;
    // Time options are set so that the missing time below comes from the body not having run, not
    // from timing being off.
    options.time_options = runner::TimeOptions{};
    const Started s = run_test(d, options, force, 7);
    EXPECT_FALSE(s.had_worker);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(s.finished.test_number, 7u);
    // Compares addresses: the result points at the descriptor that was started and does not carry
    // a copy of it.
    EXPECT_EQ(s.finished.desc, s.desc.get());
    EXPECT_EQ(s.finished.desc->name, "ignored_one");
    EXPECT_EQ(s.finished.outcome.kind, Kind::Ignored);
    EXPECT_FALSE(s.finished.exec_time.has_value());
    EXPECT_EQ(s.finished.output, "");
  }
}

// The standard streams and the runner's own print functions all write to one capture target. The
// expected output therefore holds standard output and standard error mixed, in the order in which
// the body wrote them.
TEST(ExecutionStartTest, PlainTestRunsOnANamedWorkerAndCapturesItsOutput) {
  std::uint64_t body_thread = 0;
  std::string os_name;
  const Started s = run_test(plain(kLongName, [&] {
    body_thread = platform::current_thread_id();
    os_name = platform::current_thread_os_name();
    std::cout << "out " << 42 << '\n';
    std::cerr << "err\n";
    std::clog << "log\n";
    runner::print("print\n");
    runner::eprint("eprint\n");
    return TestResult{};
  }));
  EXPECT_TRUE(s.had_worker);
  EXPECT_FALSE(s.worker_failed);
  EXPECT_NE(body_thread, platform::current_thread_id());
  // The system may keep only part of the long name, so the expected value is computed by a helper
  // for the platform instead of being the full name.
  EXPECT_EQ(os_name, test_support::os_thread_name(kLongName));
  EXPECT_EQ(s.finished.test_number, 3u);
  EXPECT_EQ(s.finished.outcome.kind, Kind::Ok);
  EXPECT_EQ(s.finished.output, "out 42\nerr\nlog\nprint\neprint\n");
  EXPECT_FALSE(s.finished.exec_time.has_value());
}

TEST(ExecutionStartTest, ExecutionTimeOnlyWithTimeOptions) {
  RunnerOptions timed;
  timed.time_options = runner::TimeOptions{};
  const Started with = run_test(plain("timed", [] { return TestResult{}; }), timed);
  ASSERT_TRUE(with.finished.exec_time.has_value());
  // Zero is allowed, since an empty body can finish within one tick of the clock.
  EXPECT_GE(with.finished.exec_time->count(), 0);
  const Started without = run_test(plain("untimed", [] { return TestResult{}; }));
  EXPECT_FALSE(without.finished.exec_time.has_value());
}

// The body has an explicit result type because it has no return statement: fail leaves it by
// raising.
TEST(ExecutionStartTest, RaisedFailureWritesTheReportWithTheFullThreadName) {
  std::uint64_t body_thread = 0;
  const Started s = run_test(plain(kLongName, [&]() -> TestResult {
    body_thread = platform::current_thread_id();
    runner::print("before\n");
    runner::fail("verdict failed", runner::SourceLocation{"tests/x.cpp", 12, 34});
  }));
  EXPECT_EQ(s.finished.outcome.kind, Kind::Failed);
  EXPECT_FALSE(s.worker_failed);  // the body's failure was caught by the worker
  const std::string& out = s.finished.output;
  ASSERT_EQ(out.rfind("before\n", 0), 0u) << out;
  const std::uint64_t id =
      expect_report_head(out.substr(7), kLongName, "tests/x.cpp:12:34", "verdict failed");
  EXPECT_EQ(id, body_thread);
}

// A returned text fails the test without anything being raised, so no report is written and the
// output stays empty. For an expected failure the returned text is searched like a raised one:
// "has abc in it" contains "abc", so that test passes.
TEST(ExecutionStartTest, ReturnedFailureTextFailsWithoutAReport) {
  const Started s = run_test(plain("returns_text", [] { return TestResult{"bad result"}; }));
  EXPECT_EQ(s.finished.outcome.kind, Kind::Failed);
  EXPECT_EQ(s.finished.output, "");

  TestDescriptor expecting = plain("returns_text", [] { return TestResult{"has abc in it"}; });
  expecting.expected_failure = ExpectedFailure::with_message("abc");
  EXPECT_EQ(run_test(expecting).finished.outcome.kind, Kind::Ok);
}

// A foreign exception brings no source location, so the report falls back on the place where the
// test is declared. The type and the what() text go into the message, since the place does not
// show where the throw happened.
TEST(ExecutionStartTest, ForeignExceptionsAreReportedAtTheTestsDeclaration) {
  const Started std_error = run_test(
      plain("std_error", []() -> TestResult { throw std::runtime_error("runtime trouble"); }));
  EXPECT_EQ(std_error.finished.outcome.kind, Kind::Failed);
  expect_report_head(std_error.finished.output, "std_error", "selftests/sample.cpp:117:4",
                     "an exception of type std::runtime_error escaped the test: runtime trouble");

  // A value without a text cannot contain the expected substring, so the outcome names its type
  // instead. The report is written all the same, before the outcome is known to be expected or
  // not.
  TestDescriptor non_text = plain("non_text", []() -> TestResult { throw 42; });
  non_text.expected_failure = ExpectedFailure::with_message("abc");
  const Started s = run_test(non_text);
  EXPECT_EQ(s.finished.outcome.kind, Kind::FailedWithMessage);
  EXPECT_EQ(s.finished.outcome.message,
            "expected panic with string value,\n found non-string value: `int`\n"
            "     expected substring: \"abc\"");
  expect_report_head(s.finished.output, "non_text", "selftests/sample.cpp:117:4",
                     "non-text failure payload of type int");
}

TEST(ExecutionStartTest, ThreadsStartedByTheTestPrintIntoItsOutput) {
  bool child_ok = true;
  const Started s = run_test(plain("starts_threads", [&] {
    runner::print("worker\n");
    runner::ThreadHandle printer = runner::spawn_thread([] { std::cout << "from child\n"; });
    // Joining the first thread before starting the second fixes the order of their output. The
    // result is true for a thread that ended normally and false for one whose body raised.
    child_ok = printer.join();
    runner::ThreadHandle failer = runner::spawn_thread([] {
      runner::fail("child broke", runner::SourceLocation{"c.cpp", 1, 2});
    });
    child_ok = child_ok && !failer.join();
    return TestResult{};
  }));
  EXPECT_TRUE(child_ok);
  // The failure of a child thread reaches the output and the return value of join, but it does not
  // fail the test that started the thread.
  EXPECT_EQ(s.finished.outcome.kind, Kind::Ok);
  const std::string& out = s.finished.output;
  ASSERT_EQ(out.rfind("worker\nfrom child\n", 0), 0u) << out;
  // The offset 18 is the 7 bytes of "worker\n" plus the 11 of "from child\n". The thread was
  // started without a name, so the report shows the placeholder.
  expect_report_head(out.substr(18), "<unnamed>", "c.cpp:1:2", "child broke");
}

TEST(ExecutionStartTest, NoCaptureLeavesOutputOnTheConsole) {
  RunnerOptions options;
  options.nocapture = true;
  // Both streams are redirected before the run, because without capture the worker writes straight
  // to the process's own output.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Started s =
      run_test(plain("loud",
                     []() -> TestResult {
                       runner::print("to stdout\n");
                       std::cout << "cout line" << std::endl;
                       runner::fail("loud failure", runner::SourceLocation{"l.cpp", 5, 6});
                     }),
               options);
  // Pushes out what is still buffered for standard output before the captured text is collected.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.finished.outcome.kind, Kind::Failed);
  EXPECT_EQ(s.finished.output, "");
  EXPECT_EQ(out, "to stdout\ncout line\n");
  // The thread id between the two parentheses is not known here, so the head is checked in two
  // parts. The second search starts where the first one matched.
  const auto at = err.find("\nthread 'loud' (");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NE(err.find(") panicked at l.cpp:5:6:\nloud failure\n", at), std::string::npos) << err;
}

// ---- benchmarks ------------------------------------------------------------

TestDescriptor bench(std::string name, std::function<TestResult(runner::Bencher&)> body) {
  // The null body is replaced on the next line and is never called.
  TestDescriptor d = plain(std::move(name), nullptr);
  d.body = runner::Benchmark{std::move(body)};
  return d;
}

// A benchmark runs on the calling thread, so there is no worker to join and the thread ids are
// equal. Its result is the summary, and no execution time is given even though time options are
// set. What the body prints is captured as for any test.
TEST(ExecutionStartTest, BenchmarksRunOnTheCallingThreadWithASummary) {
  std::uint64_t body_thread = 0;
  RunnerOptions options;
  options.time_options = runner::TimeOptions{};
  const Started s = run_test(bench("sum_bytes",
                                   [&](runner::Bencher& b) {
                                     body_thread = platform::current_thread_id();
                                     runner::print("bench output\n");
                                     b.bytes = 1 << 20;
                                     std::vector<int> values(64, 1);
                                     b.iter([&] {
                                       int total = 0;
                                       for (int v : values)
                                         total += v;
                                       return total;
                                     });
                                     return TestResult{};
                                   }),
                             options);
  EXPECT_FALSE(s.had_worker);
  EXPECT_EQ(body_thread, platform::current_thread_id());
  ASSERT_EQ(s.finished.outcome.kind, Kind::Bench);
  EXPECT_FALSE(s.finished.exec_time.has_value());
  EXPECT_EQ(s.finished.output, "bench output\n");
  const runner::BenchSummary& sum = s.finished.outcome.bench;
  EXPECT_GT(sum.max, 0);
  EXPECT_LE(sum.min, sum.median);
  EXPECT_LE(sum.median, sum.max);
  // No sample is negative, so the sum of them all cannot be less than the largest one.
  EXPECT_GE(sum.sum, sum.max);
  // Throughput is bytes times 1000 divided by the median cut to a whole number. With 1048576 bytes
  // and a median of 100.7 that is 1048576000 / 100 = 10485760. A median below 1 is cut to 0, so
  // the divisor is raised to 1 to avoid dividing by zero.
  const auto median = static_cast<std::uint64_t>(sum.median);
  EXPECT_EQ(sum.mb_per_s, (std::uint64_t{1} << 20) * 1000 / (median < 1 ? 1 : median));
}

// A benchmark that never calls iter has no samples and yields a summary of zeros, with a
// throughput of 0 even though bytes is set. A raised or returned failure takes the place of the
// summary and gives Failed.
TEST(ExecutionStartTest, BenchmarkOutcomesWithoutTimingOrWithFailure) {
  const Started untimed = run_test(bench("no_iter", [](runner::Bencher& b) {
    b.bytes = 100;
    return TestResult{};
  }));
  ASSERT_EQ(untimed.finished.outcome.kind, Kind::Bench);
  const runner::BenchSummary& zero = untimed.finished.outcome.bench;
  EXPECT_EQ(zero.median, 0);
  EXPECT_EQ(zero.spread(), 0);
  EXPECT_EQ(zero.mb_per_s, 0u);

  const Started raised = run_test(bench("raises", [](runner::Bencher&) -> TestResult {
    runner::fail("bench broke", runner::SourceLocation{"b.cpp", 3, 4});
  }));
  EXPECT_EQ(raised.finished.outcome.kind, Kind::Failed);
  // The report names "main" because the benchmark's body ran on the thread that called run_test.
  expect_report_head(raised.finished.output, "main", "b.cpp:3:4", "bench broke");

  const Started returned =
      run_test(bench("returns", [](runner::Bencher&) { return TestResult{"no"}; }));
  EXPECT_EQ(returned.finished.outcome.kind, Kind::Failed);
  EXPECT_EQ(returned.finished.output, "");
}

// In this form the benchmark is treated as a plain test: it gets a worker, iter calls its closure
// a single time, and the outcome is Ok and not Bench.
TEST(ExecutionStartTest, BenchmarkOnceRunsTheClosureExactlyOnceOnAWorker) {
  int calls = 0;
  TestDescriptor d = plain("once", nullptr);
  d.body = runner::BenchmarkOnce{[&](runner::Bencher& b) {
    b.iter([&] { ++calls; });
    return TestResult{};
  }};
  const Started s = run_test(d);
  EXPECT_TRUE(s.had_worker);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.finished.outcome.kind, Kind::Ok);
}

// ---- prestarted workers ----------------------------------------------------

// How many test bodies have run on the calling thread.
thread_local int t_bodies_on_this_thread = 0;

// What a test body saw of the thread it ran on.
struct BodyThread {
  std::uint64_t id = 0;
  std::string name;
  std::string os_name;
  // The running thread's own count after this body. A value of 1 means that the thread had run no
  // other body before.
  int bodies = 0;
};

// Builds a test whose body notes down the thread it runs on. All three references are kept in the
// body, so the objects behind them must live until the worker has ended.
TestDescriptor observed(std::string name, BodyThread& seen, const std::atomic<bool>& may_begin,
                        std::atomic<bool>& began_early) {
  return plain(std::move(name), [&seen, &may_begin, &began_early] {
    // Read first thing in the body, so a body that starts before the caller sets the flag leaves
    // true here.
    began_early = !may_begin.load();
    seen = {platform::current_thread_id(), runner::current_thread_name(),
            platform::current_thread_os_name(), ++t_bodies_on_this_thread};
    runner::print("body output\n");
    return TestResult{};
  });
}

TEST(ExecutionPrestart, APrestartedWorkerRunsItsTestOnItsOwnNamedThreadOnlyOnceStarted) {
  RunnerOptions options;
  options.time_options = runner::TimeOptions{};
  ResultsQueue results;
  BodyThread seen;
  std::atomic<bool> may_begin{false};
  std::atomic<bool> began_early{false};
  const TestDescriptor desc = observed(kLongName, seen, may_begin, began_early);
  auto prestarted = runner::prestart_worker(options, false, 9, desc, results);
  ASSERT_TRUE(prestarted);
  // Time for a worker that did not wait to show it; a waiting one is unaffected.
  std::this_thread::sleep_for(20ms);
  // A deadline of now makes this a poll: it does not wait, and an empty answer means that nothing
  // has been reported yet.
  EXPECT_FALSE(results.take_until(ResultsQueue::Clock::now()));
  // Has to be set before start_test, since the body may begin as soon as that call releases the
  // worker.
  may_begin = true;
  // Takes over the waiting worker and gets the same options, number, descriptor and queue that
  // prestart_worker was given.
  auto started = runner::start_test(options, false, 9, desc, results, std::move(prestarted));
  ASSERT_TRUE(started.ok());
  auto worker = std::move(started).value();
  ASSERT_TRUE(worker);
  auto finished = results.take_until(ResultsQueue::Clock::now() + 60s);  // a hang guard only
  ASSERT_TRUE(finished);
  // Here false is the good answer, as the worker did not fail. The join of a thread from
  // spawn_thread answers the other way round.
  EXPECT_FALSE(worker->join());
  EXPECT_FALSE(began_early.load());
  EXPECT_NE(seen.id, platform::current_thread_id());
  EXPECT_EQ(seen.name, kLongName);
  EXPECT_EQ(seen.os_name, test_support::os_thread_name(kLongName));
  EXPECT_EQ(seen.bodies, 1);
  EXPECT_EQ(finished->test_number, 9u);
  EXPECT_EQ(finished->desc, &desc);
  EXPECT_EQ(finished->outcome.kind, Kind::Ok);
  EXPECT_EQ(finished->output, "body output\n");
  EXPECT_TRUE(finished->exec_time.has_value());
  // The queue is empty again, so the test was reported once and not a second time for the
  // prestarted worker.
  EXPECT_FALSE(results.take_until(ResultsQueue::Clock::now()));
}

TEST(ExecutionPrestart, ADroppedPrestartedWorkerEndsWithoutRunningAnything) {
  for (const bool nocapture : {false, true}) {
    SCOPED_TRACE(nocapture ? "no capture" : "capture");
    RunnerOptions options;
    options.nocapture = nocapture;
    ResultsQueue results;
    std::atomic<int> runs{0};
    const TestDescriptor desc = plain("never_started", [&] {
      ++runs;
      return TestResult{};
    });
    // A new thread begins with its starter's capture target and holds it
    // until it ends, so the target's owners tell whether it still exists.
    const auto held = std::make_shared<runner::CaptureBuffer>();
    runner::set_capture_target(held);
    auto prestarted = runner::prestart_worker(options, false, 1, desc, results);
    // Clears only the calling thread's target. The worker still holds its own share, which
    // together with the local pointer makes the count of 2 below.
    runner::set_capture_target(nullptr);
    ASSERT_TRUE(prestarted);
    EXPECT_EQ(held.use_count(), 2);
    // Dropping the handle has to wait for the thread to end. If it only told the thread to stop,
    // the count on the next line could still be 2.
    prestarted.reset();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_FALSE(results.take_until(ResultsQueue::Clock::now()));
    EXPECT_EQ(held->contents(), "");
  }
}

TEST(ExecutionPrestart, TestsThatRunWithoutAThreadOfTheirOwnGetNone) {
  TestDescriptor ignored = plain("ignored", [] { return TestResult{}; });
  ignored.ignore = true;
  TestDescriptor benchmark = plain("benchmark", nullptr);
  benchmark.body = runner::Benchmark{[](runner::Bencher&) { return TestResult{}; }};
  const TestDescriptor forced = plain("forced", [] { return TestResult{}; });
  // The first two tests get no thread because of what they are, ignored or a benchmark. The third
  // is a plain test that is kept from running by the flag alone.
  struct Case {
    const TestDescriptor* desc;
    bool benchmarks_only;
  };
  for (const Case& c : {Case{&ignored, false}, Case{&benchmark, false}, Case{&forced, true}}) {
    SCOPED_TRACE(c.desc->name);
    ResultsQueue results;
    EXPECT_FALSE(runner::prestart_worker(RunnerOptions{}, c.benchmarks_only, 0, *c.desc, results));
    EXPECT_FALSE(results.take_until(ResultsQueue::Clock::now()));
  }
}

// A thread that cannot get its stack right now is refused as "would
// block"; the test then runs on the calling thread.
TEST(ExecutionStartTest, RunsInlineWhenTheSystemWouldBlock) {
  // Has to be in place before both calls below, because it is what makes the system refuse a new
  // thread.
  const test_support::ScopedStackSetting huge_stacks("+4611686018427387904");
  ResultsQueue results;
  const std::uint64_t caller = platform::current_thread_id();
  std::uint64_t ran_on = 0;
  const TestDescriptor desc = plain("inline", [&] {
    ran_on = platform::current_thread_id();
    runner::print("captured\n");
    return TestResult{};
  });
  // No worker can be made ahead either; the start then runs the test.
  auto prestarted = runner::prestart_worker(RunnerOptions{}, false, 0, desc, results);
  EXPECT_FALSE(prestarted);
  // An empty prestarted worker is accepted. start_test then tries to make a thread itself and,
  // when that is refused too, runs the body before it returns.
  auto started =
      runner::start_test(RunnerOptions{}, false, 0, desc, results, std::move(prestarted));
  ASSERT_TRUE(started.ok()) << started.error().message;
  // Success without a worker: the caller has nothing to join.
  EXPECT_FALSE(started.value());
  // No waiting is needed, since an inline run has put its result into the queue by the time
  // start_test returns.
  auto finished = results.take_until(ResultsQueue::Clock::now());
  ASSERT_TRUE(finished);
  EXPECT_EQ(ran_on, caller);
  EXPECT_EQ(finished->outcome.kind, Kind::Ok);
  EXPECT_EQ(finished->output, "captured\n");
}

}  // namespace
