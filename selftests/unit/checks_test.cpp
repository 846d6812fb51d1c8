/*
 * Runs small test bodies through the runner and compares the outcome and the printed report with
 * what is expected. run_test takes a descriptor, usually built by plain, and returns the finished
 * test with its outcome and captured output. A failed check prints its report at once, returns
 * false and lets the body go on; the runner turns it into a failed outcome at the end. A raised
 * failure ends the body instead. Live Context objects add their lines to both kinds of report, and
 * normalized and report bring actual and expected text to the same form.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_fixtures.hpp"
#include "runner/bencher.hpp"
#include "runner/runner.hpp"
#include "runner/test_failure.hpp"

namespace {

using runner::ExpectedFailure;
using runner::SourceLocation;
using runner::TestResult;
using Kind = runner::TestOutcome::Kind;
using unit_fixtures::plain;
using unit_fixtures::run_test;

// A test's output with thread ids replaced and the one-time backtrace note
// (which only the process's first report carries) left out.
std::string normalized(const std::string& output) {
  // The id differs between runs, so "' (4711) panicked" becomes "' (ID) panicked", the form that
  // report writes.
  const std::string no_ids =
      std::regex_replace(output, std::regex("' \\([0-9]+\\) panicked"), "' (ID) panicked");
  // The newline belongs to the pattern, so the note goes without leaving an empty line behind.
  return std::regex_replace(no_ids, std::regex("note: run with `RUNNER_BACKTRACE=1`[^\n]*\n"), "");
}

// Builds the expected text of one failure, starting with the blank line that separates reports.
// Context lines are not included; tests append them after it.
std::string report(const std::string& thread, const std::string& place, const std::string& text) {
  return "\nthread '" + thread + "' (ID) panicked at " + place + ":\n" + text + "\n";
}

// What an equality check of 1 against 2 prints when it has no message of its own.
const std::string kOneTwo = "assertion `left == right` failed\n  left: 1\n right: 2";

// ---- checks ----------------------------------------------------------------

TEST(Checks, AFailedCheckIsReportedAndTheTestGoesOnThenFails) {
  // Filled by the body through a reference, so the return values can be examined once the run is
  // over.
  std::vector<bool> returned;
  const auto s = run_test(plain("checks_go_on", [&] {
    returned.push_back(runner::check_eq(1, 2, SourceLocation{"c.cpp", 1, 2}));
    returned.push_back(runner::check_lt(1, 2, SourceLocation{"c.cpp", 2, 2}));
    returned.push_back(runner::check(false, "second", SourceLocation{"c.cpp", 3, 2}));
    runner::print("still running\n");
    return TestResult{};
  }));
  // A check returns whether it held: 1 < 2 gives the single true between two failures.
  EXPECT_EQ(returned, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(s.finished.outcome.kind, Kind::Failed);
  EXPECT_EQ(normalized(s.finished.output), report("checks_go_on", "c.cpp:1:2", kOneTwo) +
                                               report("checks_go_on", "c.cpp:3:2", "second") +
                                               "still running\n");
}

// The continuing forms of the throw test and of expressions: each failure
// is reported where it happened, the test goes on, and fails at its end.
TEST(Checks, ThrowChecksAndExpressionChecksReportAndGoOn) {
  std::vector<bool> returned;
  const auto s = run_test(plain("checks_go_on", [&] {
    // One exception serves four checks. It matches its own type, and also std::logic_error, its
    // base class, so the third check fails on the message alone. std::invalid_argument is a
    // sibling type and does not match.
    const auto out_of_range = [] { throw std::out_of_range("index 7"); };
    returned.push_back(
        runner::check_throws<std::out_of_range>(out_of_range, SourceLocation{"t.cpp", 1, 1}));
    returned.push_back(
        runner::check_throws<std::out_of_range>([] {}, SourceLocation{"t.cpp", 2, 1}));
    returned.push_back(runner::check_throws<std::logic_error>(out_of_range, "index 8",
                                                              SourceLocation{"t.cpp", 3, 1}));
    returned.push_back(
        runner::check_throws<std::invalid_argument>(out_of_range, SourceLocation{"t.cpp", 4, 1}));
    const int two = 2;
    returned.push_back(RUNNER_CHECK(two == 2));
    returned.push_back(RUNNER_CHECK(two > 3));
    runner::print("still running\n");
    return TestResult{};
  }));
  EXPECT_EQ(returned, (std::vector<bool>{true, false, false, false, true, false}));
  EXPECT_EQ(s.finished.outcome.kind, Kind::Failed);
  // The reports are searched for one by one, not compared as a whole, because the RUNNER_CHECK
  // failure carries a location in this source file that would change with edits.
  const std::string output = normalized(s.finished.output);
  EXPECT_NE(output.find(report("checks_go_on", "t.cpp:2:1",
                               "assertion `throws std::out_of_range` failed: nothing was thrown")),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(report("checks_go_on", "t.cpp:3:1",
                               "assertion `throws std::logic_error` failed: its message does not "
                               "contain the expected substring\n            message: \"index 7\"\n"
                               " expected substring: \"index 8\"")),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(report("checks_go_on", "t.cpp:4:1",
                               "assertion `throws std::invalid_argument` failed: "
                               "std::out_of_range was thrown\n  what(): \"index 7\"")),
            std::string::npos)
      << output;
  // The macro keeps the operands apart: the text shows the expression as written, and left and
  // right show the values 2 and 3.
  EXPECT_NE(output.find("assertion `two > 3` failed\n  left: 2\n right: 3\n"), std::string::npos)
      << output;
  // "still running\n" is 14 characters long; finding it at the very end shows that the body
  // outlived the failures before it.
  EXPECT_EQ(output.substr(output.size() - 14), "still running\n");
}

// A check that fails without raising still satisfies an expected failure, and its text is what the
// expected substring is searched in. With several failed checks the first one supplies that text,
// so "two" is not found when "one" failed first. A raised failure takes precedence over checks
// that failed before it.
TEST(Checks, OutcomesWithAndWithoutShouldPanic) {
  // Returns normally after the failed check, so the failure has to come from the runner's count
  // and not from the returned result.
  const auto failing_check = [] {
    runner::check_eq(1, 2);
    return TestResult{};
  };
  struct Case {
    const char* label;
    ExpectedFailure expected;
    std::function<TestResult()> body;
    Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"passing checks", ExpectedFailure::no(),
       [] {
         runner::check_eq(1, 1);
         runner::check_ne(std::string("a"), "b");
         runner::check(true, "holds");
         runner::check(std::optional<int>(0), "engaged, whatever its value");
         return TestResult{};
       },
       Kind::Ok, ""},
      {"failed check", ExpectedFailure::no(), failing_check, Kind::Failed, ""},
      {"should_panic takes it as the failure", ExpectedFailure::yes(), failing_check, Kind::Ok, ""},
      {"substring in the check's text", ExpectedFailure::with_message("left: 1"), failing_check,
       Kind::Ok, ""},
      {"substring not in it", ExpectedFailure::with_message("absent"), failing_check,
       Kind::FailedWithMessage,
       "panic did not contain expected string\n"
       "      panic message: \"assertion `left == right` failed\\n  left: 1\\n right: 2\"\n"
       " expected substring: \"absent\""},
      {"the first failed check counts", ExpectedFailure::with_message("two"),
       [] {
         runner::check(false, "one");
         runner::check(false, "two");
         return TestResult{};
       },
       Kind::FailedWithMessage,
       "panic did not contain expected string\n      panic message: \"one\"\n"
       " expected substring: \"two\""},
      {"a raised failure counts over checks", ExpectedFailure::with_message("raised"),
       []() -> TestResult {
         runner::check(false, "checked");
         runner::fail("raised");
       },
       Kind::Ok, ""},
      {"should_panic with passing checks", ExpectedFailure::yes(),
       [] {
         runner::check(true, "fine");
         return TestResult{};
       },
       Kind::FailedWithMessage, "test did not panic as expected at selftests/sample.cpp:117:4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto desc = plain("outcome", c.body);
    // Set after plain has built the descriptor; the body itself knows nothing of the expectation.
    desc.expected_failure = c.expected;
    const auto s = run_test(desc);
    EXPECT_EQ(s.finished.outcome.kind, c.kind);
    EXPECT_EQ(s.finished.outcome.message, c.message);
  }
}

TEST(Checks, ACheckOnASpawnedThreadCountsAgainstTheTest) {
  // Set inside the body from join(), to tell a thread that ended normally from one that raised.
  bool joined_clean = false;
  const auto s = run_test(plain("spawns", [&] {
    runner::ThreadHandle helper = runner::spawn_thread([] {
      runner::check_eq(1, 2, SourceLocation{"t.cpp", 5, 1});
      runner::print("helper went on\n");
    });
    joined_clean = helper.join();
    return TestResult{};
  }));
  EXPECT_TRUE(joined_clean);  // the thread itself did not raise
  EXPECT_EQ(s.finished.outcome.kind, Kind::Failed);
  EXPECT_EQ(normalized(s.finished.output),
            report("<unnamed>", "t.cpp:5:1", kOneTwo) + "helper went on\n");
}

TEST(Checks, CountWithoutCaptureAndInBenchmarks) {
  runner::RunnerOptions nocapture;
  nocapture.nocapture = true;
  // Must start before the run, since without capture the report is written to standard error while
  // the test runs.
  testing::internal::CaptureStderr();
  const auto loud =
      run_test(plain("loud",
                     [] {
                       runner::check(false, "to the console", SourceLocation{"l.cpp", 1, 1});
                       return TestResult{};
                     }),
               nocapture);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loud.finished.outcome.kind, Kind::Failed);
  // The report went to the console, so none of it is kept with the result.
  EXPECT_EQ(loud.finished.output, "");
  EXPECT_NE(normalized(err).find(report("loud", "l.cpp:1:1", "to the console")), std::string::npos)
      << err;

  // plain gets no body here because the next statement puts a benchmark in its place.
  auto bench = plain("bench", nullptr);
  bench.body = runner::Benchmark{[](runner::Bencher& b) {
    b.iter([] { return 1; });
    runner::check(false, "bench check");
    return TestResult{};
  }};
  EXPECT_EQ(run_test(bench).finished.outcome.kind, Kind::Failed);
}

TEST(Checks, OnAThreadThatRunsForNoTestAFailedCheckRaises) {
  // Nothing would ever count it, so it is raised instead of lost.
  try {
    runner::check_eq(1, 2, "nowhere to count");
    ADD_FAILURE() << "nothing raised";
  } catch (const runner::TestFailure& failure) {
    EXPECT_EQ(failure.text,
              "assertion `left == right` failed: nowhere to count\n  left: 1\n right: 2");
  }
}

// ---- context ---------------------------------------------------------------

TEST(Context, ItsLinesFollowTheFailureTextOutermostFirst) {
  // The context lines follow the order of construction: file comes before line, so the outer one
  // is printed first.
  const auto s = run_test(plain("with_context", []() -> TestResult {
    runner::Context file("reading data.csv");
    const int row = 3;
    // The builder refers to row, which is still alive when the failure is raised.
    runner::Context line([&] { return "row " + std::to_string(row); });
    // Unwound before the runner catches the failure: taken when raised.
    runner::fail("bad value", SourceLocation{"x.cpp", 4, 5});
  }));
  EXPECT_EQ(normalized(s.finished.output), report("with_context", "x.cpp:4:5", "bad value") +
                                               "context: reading data.csv\ncontext: row 3\n");
}

// The builder runs once per failure and not for checks that hold. Two checks fail inside the
// block, so built ends at 2; the third failure comes after the block and finds no context.
TEST(Context, BuiltOnlyForFailuresRaisedWhileItLives) {
  int built = 0;
  const auto s = run_test(plain("scoped", [&] {
    {
      runner::Context counted([&] {
        ++built;
        return std::string("counted");
      });
      runner::assert_eq(1, 1);
      runner::check(true, "holds");
      runner::check(false, "inside", SourceLocation{"s.cpp", 1, 1});
      // Created after the first failure, so its line appears in the second report only. The text
      // comes from a temporary string, which the context has to keep for itself.
      runner::Context owned(std::string("kept ") + "copy");
      runner::check_eq(1, 2, SourceLocation{"s.cpp", 2, 1});
    }
    runner::check(false, "after", SourceLocation{"s.cpp", 3, 1});
    return TestResult{};
  }));
  EXPECT_EQ(built, 2);
  EXPECT_EQ(normalized(s.finished.output),
            report("scoped", "s.cpp:1:1", "inside") + "context: counted\n" +
                report("scoped", "s.cpp:2:1", kOneTwo) + "context: counted\ncontext: kept copy\n" +
                report("scoped", "s.cpp:3:1", "after"));
}

TEST(Context, BelongsToItsThreadAlone) {
  const auto s = run_test(plain("threads", [] {
    runner::Context worker("worker's");
    runner::ThreadHandle helper = runner::spawn_thread([] {
      runner::Context helper_context("helper's");
      runner::check(false, "in the helper", SourceLocation{"h.cpp", 1, 1});
    });
    // Joined before the worker's own check, so that the helper's report comes first.
    helper.join();
    runner::check(false, "in the worker", SourceLocation{"w.cpp", 1, 1});
    return TestResult{};
  }));
  EXPECT_EQ(normalized(s.finished.output),
            report("<unnamed>", "h.cpp:1:1", "in the helper") + "context: helper's\n" +
                report("threads", "w.cpp:1:1", "in the worker") + "context: worker's\n");
}

// An exception from the builder is absorbed and a fixed placeholder takes its line. The failure
// being reported keeps its own text and location.
TEST(Context, ABuilderThatThrowsDoesNotReplaceTheFailure) {
  const auto s = run_test(plain("throwing_context", []() -> TestResult {
    runner::Context broken([]() -> std::string { throw std::runtime_error("no text"); });
    runner::fail("the real failure", SourceLocation{"b.cpp", 1, 1});
  }));
  EXPECT_EQ(normalized(s.finished.output),
            report("throwing_context", "b.cpp:1:1", "the real failure") +
                "context: <the context's text could not be built>\n");
}

}  // namespace
