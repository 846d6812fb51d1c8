/*
 * Runs small lists of made-up tests and benchmarks through the run loop and the list mode, then
 * compares the ordered events, counts, lists and log files with exact expected values. A run gets
 * a sink that turns each report call into a short string in a Recording; test bodies may read
 * those strings under its mutex to wait until the loop has got to a certain point. Where time
 * matters, a hand-moved clock replaces the steady one, so a body decides when an interval has
 * passed. Bodies that may outlive a run hold shared state by value, and are released after the run
 * has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_settings.hpp"
#include "platform/thread.hpp"
#include "runner/bencher.hpp"
#include "runner/capture.hpp"
#include "runner/records.hpp"
#include "runner/report/open_reports.hpp"
#include "runner/report/result_lists.hpp"
#include "runner/run/list_mode.hpp"
#include "runner/run/run_loop.hpp"
#include "runner/thread_name.hpp"
#include "selftests/support/thread_names.hpp"

namespace {

using namespace std::chrono_literals;
using runner::ExpectedFailure;
using runner::IoStatus;
using runner::RunnerOptions;
using runner::TestDescriptor;
using runner::TestOutcome;
using runner::TestResult;

// ---- Fixtures ------------------------------------------------------------

TestDescriptor test_of(std::string name, std::function<TestResult()> body) {
  // The source place is left at the descriptor's defaults, since nothing below compares it.
  TestDescriptor d;
  d.name = std::move(name);
  d.test_kind = runner::Kind::Unit;
  d.body = runner::PlainTest{std::move(body)};
  return d;
}

// A default-made TestResult means success, while one made from text means failure; `failing` below
// relies on the second form.
TestDescriptor passing(std::string name) {
  return test_of(std::move(name), [] { return TestResult{}; });
}

// The failure is a returned value, not a throw, and is recorded as "failed". The text is captured
// by value because the body runs after this function has returned.
TestDescriptor failing(std::string name, std::string text = "it broke") {
  return test_of(std::move(name), [text] { return TestResult{text}; });
}

// The body would pass if it ran, so a run that includes ignored tests counts this one as passed.
// The message shows up in the log file, as in "ignored: too slow c_ignored".
TestDescriptor ignored(std::string name, std::optional<std::string> message = std::nullopt) {
  TestDescriptor d = passing(std::move(name));
  d.ignore = true;
  d.ignore_message = std::move(message);
  return d;
}

// The Bencher argument is left unused, so one call of the benchmark function runs `body` exactly
// once and a plain counter in the body can tell how often it was called.
TestDescriptor benchmark(std::string name, std::function<void()> body) {
  TestDescriptor d;
  d.name = std::move(name);
  d.body = runner::Benchmark{[body](runner::Bencher&) {
    body();
    return TestResult{};
  }};
  return d;
}

// The tests fill this by position, so the order of the fields is part of every expectation:
// Counts{5, 2, 2, 1, 0, 1} is total 5, passed 2, failed 2, ignored 1, measured 0 and filtered out
// 1.
struct Counts {
  std::size_t total, passed, failed, ignored, measured, filtered_out;
  bool operator==(const Counts&) const = default;
};
// Found by GoogleTest through the namespace of Counts, so a failed comparison prints named numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{total " << c.total << ", passed " << c.passed << ", failed " << c.failed
             << ", ignored " << c.ignored << ", measured " << c.measured << ", filtered_out "
             << c.filtered_out << "}";
}
// The order here has to follow the declaration of Counts. All the fields have one type, so a swap
// would compile and quietly compare the wrong numbers.
Counts counts_of(const runner::RunSummary& s) {
  return {s.total, s.passed, s.failed, s.ignored, s.measured, s.filtered_out};
}

// The words become the end of the "finished NAME WORD" events. There is no default case, so a
// compiler can warn when a new kind is added; the "?" covers values outside the enumeration.
const char* outcome_word(TestOutcome::Kind kind) {
  switch (kind) {
    case TestOutcome::Kind::Ok:
      return "ok";
    case TestOutcome::Kind::Failed:
      return "failed";
    case TestOutcome::Kind::FailedWithMessage:
      return "failed-with-message";
    case TestOutcome::Kind::Ignored:
      return "ignored";
    case TestOutcome::Kind::Bench:
      return "bench";
    case TestOutcome::Kind::TimeLimitExceeded:
      return "time-limit";
  }
  return "?";
}

// What a run told its report, in order.
struct Recording {
  // Written by the sink's note() under `mutex`. A test body must take the mutex to read it; after
  // the run has ended the tests read it without.
  std::vector<std::string> events;
  std::optional<std::uint64_t> seed;
  bool multithreaded = false;
  // Set when the sink is made, not by an event. It stays 0 in a run that measures no benchmarks
  // and is 3 when the longest benchmark name is "abc".
  std::size_t max_name_len = 0;
  bool finished = false;
  Counts final_counts{};
  std::vector<std::pair<std::string, std::string>> failures;  // name, output
  std::vector<std::string> successes, ignored_tests, time_failures;
  // Per repeated test: "NAME failed F of R, first K".
  std::vector<std::string> tallies;
  // Copied from the summary at the end of the run, so it stays empty when the run stops on an
  // error before run_finished.
  std::map<std::string, std::pair<double, double>> metrics;
  bool has_exec_time = false;
  std::map<std::string, runner::Duration> exec_times;
  std::string fail_at;  // the event whose report operation fails
  std::mutex mutex;     // guards `events` for test bodies that read them
  // Signalled after each recorded event, which makes wait_for look through `events` again.
  std::condition_variable noted;

  // For a test body: whether the run reports `event` before the body goes
  // on. The bound only keeps a broken loop from hanging the suite.
  bool wait_for(const std::string& event) {
    // The predicate is checked before the first sleep, so an event recorded before this call is
    // found at once. The result is false if the bound passes first, and callers store it to check
    // it once the run is over.
    std::unique_lock lock(mutex);
    return noted.wait_for(lock, std::chrono::seconds(60), [&] {
      return std::find(events.begin(), events.end(), event) != events.end();
    });
  }
};

class RecordingSink : public runner::ReportSink {
 public:
  // Keeps a reference, so the Recording has to outlive the sink. It does: the run is handed the
  // sink, while the Recording belongs to the test that started the run.
  explicit RecordingSink(Recording& r) : r_(r) {}

  IoStatus run_started(const runner::RunStarted& e) override {
    r_.seed = e.shuffle_seed;
    return note("run_started " + std::to_string(e.total));
  }
  IoStatus test_started(const runner::TestStarted& e) override {
    return note("started " + e.desc.name);
  }
  IoStatus test_running_long(const runner::TestRunningLong& e) override {
    return note("long " + e.desc.name);
  }
  IoStatus test_finished(const runner::TestFinished& e) override {
    // The lists and times are filled before the event is noted and without the mutex. A test body
    // may therefore look at `events` while the run goes on, but not at these.
    lists_.add(e);
    if (e.exec_time)
      r_.exec_times[e.desc.name] = *e.exec_time;
    return note("finished " + e.desc.name + " " + outcome_word(e.outcome.kind));
  }
  // Turns the pointers to descriptors held in the lists into copied names, so the Recording stays
  // readable after the run's descriptors are gone.
  runner::RunVerdict run_finished(const runner::RunFinished& e) override {
    const runner::RunSummary& s = e.summary;
    r_.finished = true;
    r_.final_counts = counts_of(s);
    for (const auto& [d, out] : lists_.failures())
      r_.failures.emplace_back(d->name, out);
    for (const auto& [d, out] : lists_.successes())
      r_.successes.push_back(d->name);
    for (const runner::TestDescriptor* d : lists_.ignored())
      r_.ignored_tests.push_back(d->name);
    for (const auto& [d, out] : lists_.time_failures())
      r_.time_failures.push_back(d->name);
    // Tallies come one per repeated test, under the name without a run number. A test that failed
    // in both of two runs gives "b failed 2 of 2, first 1", and one that did not fail has 0 as its
    // first failed run.
    for (const runner::RepeatTally& t : s.repeat_tallies) {
      r_.tallies.push_back(t.test->name + " failed " + std::to_string(t.failures) + " of " +
                           std::to_string(t.runs) + ", first " +
                           std::to_string(t.first_failed_run));
    }
    r_.metrics = s.metrics;
    r_.has_exec_time = s.exec_time.has_value();
    // Success depends on the failed count alone, so a run whose tests were all ignored or filtered
    // out succeeds. A report error travels separately in the verdict's first member.
    return {note("run_finished"), s.failed == 0};
  }

 private:
  IoStatus note(std::string event) {
    // Compared before the string is moved away below. The failing event is still recorded, which
    // is why the expected lists of the report error tests end with the very event that failed.
    const bool fail = event == r_.fail_at;
    {
      // The lock ends before the notification, so a woken test body does not run straight into a
      // mutex that is still held.
      std::lock_guard lock(r_.mutex);
      r_.events.push_back(std::move(event));
    }
    r_.noted.notify_all();
    if (fail)
      return std::make_error_code(std::errc::broken_pipe);
    return {};
  }
  Recording& r_;
  // The lists a console report keeps, passed tests too.
  runner::ResultLists lists_{true};
};

// A clock the test moves by hand. A run loop waiting for a result until a
// time on this clock looks at the time again whenever the clock moves.
class ManualClock final : public runner::LoopClock {
 public:
  // Atomic because bodies move the time from their own threads while the loop reads it here
  // without the mutex.
  time_point now() override { return now_.load(); }

  std::optional<runner::FinishedTest> take_until(runner::ResultsQueue& results,
                                                 time_point deadline) override {
    {
      // The queue is registered before the time is first looked at. A move made earlier is seen by
      // that first look, and a later one finds the queue and wakes it, so no move is missed.
      std::lock_guard lock(mutex_);
      waiting_ = &results;
    }
    // The mutex is not held while waiting. Otherwise advance() would block on it, and the time
    // that ends this wait could not move.
    auto taken = results.take_unless([&] { return now_.load() >= deadline; });
    // Unregisters the queue before returning. Since advance() wakes the queue with the mutex held,
    // this also waits for a wake in progress, and a later advance() cannot reach a queue that the
    // run has already destroyed.
    std::lock_guard lock(mutex_);
    waiting_ = nullptr;
    return taken;
  }

  // The new time is stored before the wake, so the woken loop compares its deadline with the moved
  // clock. Holding the mutex over the load and the store keeps two bodies that advance together
  // from losing one of the steps.
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_.store(now_.load() + by);
    if (waiting_ != nullptr)
      waiting_->wake();
  }

 private:
  std::atomic<time_point> now_{};
  std::mutex mutex_;
  runner::ResultsQueue* waiting_ = nullptr;  // under mutex_
};

// The run's outcome, which may be an internal failure.
runner::RunOutcome run_outcome(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                               Recording& r, runner::LoopClock& clock) {
  // The sink is made by a callback, because the name width and the threading mode are known only
  // once the run has been set up. A run that ends before that leaves both fields at their
  // defaults.
  return runner::run_and_report_with(
      options, runner::Settings(), std::move(tests),
      [&r](std::size_t max_name_len, bool multithreaded) {
        r.max_name_len = max_name_len;
        r.multithreaded = multithreaded;
        return std::make_unique<RecordingSink>(r);
      },
      runner::kLongRunningInterval, clock);
}

// The verdict of a run that is expected to end without an internal failure.
runner::RunVerdict run_recorded(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                                Recording& r, runner::LoopClock& clock) {
  // An internal failure marks the test as failed here but still gives back a default verdict, so
  // the caller can go on to its own expectations and show what was recorded.
  const runner::RunOutcome outcome = run_outcome(options, std::move(tests), r, clock);
  if (!outcome) {
    ADD_FAILURE() << "internal failure: " << outcome.error().message;
    return {};
  }
  return outcome.value();
}

// For tests that do not steer the time themselves: the loop's waits follow the steady clock.
runner::RunVerdict run_recorded(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                                Recording& r) {
  runner::SteadyLoopClock clock;
  return run_recorded(options, std::move(tests), r, clock);
}

// One thread selects the serial loop, in which a test's result is reported before the next test is
// announced. That makes the whole event list predictable.
RunnerOptions serial_options() {
  RunnerOptions o;
  o.test_threads = 1;
  return o;
}

// Read in binary mode so that line ends are compared exactly as written. A file that cannot be
// opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each object owns a directory of its own and removes it with everything in it, so log files from
// one test cannot be seen by another.
class TempDir {
 public:
  TempDir() {
    // The process id keeps test programs running side by side apart, and the counter separates
    // several objects within one process. The counter is a plain int, so these objects are to be
    // made on one thread.
    path_ = std::filesystem::temp_directory_path() /
            ("run_loop_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // Selects the overload of remove_all that reports through an error code, so a failed removal
    // does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// ---- The serial loop -----------------------------------------------------

TEST(RunLoop, SerialRunReportsEveryTestInOrderAndCountsIt) {
  // The body returns normally although a failure is expected of it, and that mismatch is what
  // makes the test fail with a message.
  TestDescriptor panics_expected = passing("e_should_panic");
  panics_expected.expected_failure = ExpectedFailure::yes();
  std::vector<TestDescriptor> tests = {
      passing("a_ok"), failing("b_fails"), ignored("c_ignored", "slow"),
      passing("d_ok"), panics_expected,    passing("zz_filtered")};
  RunnerOptions options = serial_options();
  // Takes "zz_filtered" out before the run is announced, which gives "run_started 5" for six
  // descriptors and one filtered out.
  options.skip = {"zz"};
  Recording r;
  const auto verdict = run_recorded(options, tests, r);

  // The error and the success flag are separate: the reports all worked, yet the run did not
  // succeed because tests failed.
  EXPECT_FALSE(verdict.error);
  EXPECT_FALSE(verdict.succeeded);
  EXPECT_FALSE(r.multithreaded);
  EXPECT_EQ(r.max_name_len, 0u);
  EXPECT_EQ(r.seed, std::nullopt);
  const std::vector<std::string> expected = {
      "run_started 5",
      "started a_ok",
      "finished a_ok ok",
      "started b_fails",
      "finished b_fails failed",
      "started c_ignored",
      "finished c_ignored ignored",
      "started d_ok",
      "finished d_ok ok",
      "started e_should_panic",
      "finished e_should_panic failed-with-message",
      "run_finished",
  };
  EXPECT_EQ(r.events, expected);
  // "a_ok" and "d_ok" passed, "b_fails" and "e_should_panic" failed, and "c_ignored" was ignored:
  // 2 + 2 + 1 gives the total of 5. The filtered test stands outside that sum.
  EXPECT_EQ(r.final_counts, (Counts{5, 2, 2, 1, 0, 1}));
  EXPECT_EQ(r.successes, (std::vector<std::string>{"a_ok", "d_ok"}));
  EXPECT_EQ(r.ignored_tests, std::vector<std::string>{"c_ignored"});
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].first, "b_fails");
  // The message note ends the kept output, with no line break after it.
  EXPECT_EQ(r.failures[1].first, "e_should_panic");
  EXPECT_EQ(r.failures[1].second, "note: test did not panic as expected");
  EXPECT_TRUE(r.has_exec_time);
}

TEST(RunLoop, AllPassingRunSucceeds) {
  Recording r;
  // An ignored test counts in the total but does not keep the run from succeeding.
  const auto verdict = run_recorded(serial_options(), {passing("a"), ignored("b")}, r);
  EXPECT_FALSE(verdict.error);
  EXPECT_TRUE(verdict.succeeded);
  EXPECT_EQ(r.final_counts, (Counts{2, 1, 0, 1, 0, 0}));
}

TEST(RunLoop, FilterMatchingNothingRunsNothingAndSucceeds) {
  RunnerOptions options = serial_options();
  // A filter is taken as text to match against names even when it looks like an option, so this
  // does not switch to list mode. Neither test matches, and both are counted as filtered out.
  options.filters = {"--list"};
  Recording r;
  const auto verdict = run_recorded(options, {passing("a"), passing("b")}, r);
  EXPECT_TRUE(verdict.succeeded);
  EXPECT_EQ(r.events, (std::vector<std::string>{"run_started 0", "run_finished"}));
  EXPECT_EQ(r.final_counts, (Counts{0, 0, 0, 0, 0, 2}));
}

TEST(RunLoop, FailFastStopsTheSerialLoopAfterTheFirstFailure) {
  // Held by reference, which is enough here: the serial loop leaves no body running when it
  // returns.
  std::atomic<int> later_runs{0};
  RunnerOptions options = serial_options();
  options.fail_fast = true;
  Recording r;
  const auto verdict = run_recorded(options,
                                    {passing("a_passes"), failing("b_fails"),
                                     test_of("c_never",
                                             [&] {
                                               ++later_runs;
                                               return TestResult{};
                                             })},
                                    r);
  EXPECT_FALSE(verdict.error);
  EXPECT_FALSE(verdict.succeeded);
  EXPECT_EQ(later_runs.load(), 0);
  // "c_never" is missing altogether: the loop stops before announcing it, not merely before
  // running it.
  EXPECT_EQ(r.events, (std::vector<std::string>{"run_started 3", "started a_passes",
                                                "finished a_passes ok", "started b_fails",
                                                "finished b_fails failed", "run_finished"}));
  // Stopped early, the counts do not add up to the total; that is no internal failure.
  EXPECT_EQ(r.final_counts, (Counts{3, 1, 1, 0, 0, 0}));
}

TEST(RunLoop, FailFastLeavesTheParallelLoopWithoutWaitingForRunningTests) {
  // "b_blocks" is still running when "a_fails" is taken; the loop must stop
  // without waiting for it, and start nothing more.
  std::promise<void> release;
  // Made shared because a test body is kept in a std::function, which needs a copyable callable,
  // and a plain std::future cannot be copied.
  std::shared_future<void> released = release.get_future().share();
  // Owned jointly with the body, so that a worker left behind by the loop would not touch a local
  // of a test that has already returned.
  auto later_runs = std::make_shared<std::atomic<int>>(0);
  RunnerOptions options;
  options.test_threads = 2;
  options.fail_fast = true;
  Recording r;
  const auto verdict = run_recorded(options,
                                    {failing("a_fails"),
                                     test_of("b_blocks",
                                             [released] {
                                               released.wait();
                                               return TestResult{};
                                             }),
                                     test_of("c_never",
                                             [later_runs] {
                                               ++*later_runs;
                                               return TestResult{};
                                             })},
                                    r);
  // Comes after the run on purpose. A loop that waited for "b_blocks" would hang in the call
  // above, because nothing else releases that body.
  release.set_value();
  EXPECT_FALSE(verdict.error);
  EXPECT_FALSE(verdict.succeeded);
  EXPECT_EQ(later_runs->load(), 0);
  // Both places are filled before the first result is taken, which fixes the order of the two
  // starts. "b_blocks" has no finished event, and it appears in the total but in no other count.
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"run_started 3", "started a_fails", "started b_blocks",
                                      "finished a_fails failed", "run_finished"}));
  EXPECT_EQ(r.final_counts, (Counts{3, 0, 1, 0, 0, 0}));
}

TEST(RunLoop, WithoutFailFastAFailureDoesNotStopTheRun) {
  RunnerOptions options;
  options.test_threads = 2;
  Recording r;
  // With two threads the order of the results is open, so only the counts are compared. All four
  // tests have to be in them although the first one fails.
  const auto verdict =
      run_recorded(options, {failing("a"), passing("b"), failing("c"), passing("d")}, r);
  EXPECT_FALSE(verdict.succeeded);
  EXPECT_TRUE(r.multithreaded);
  EXPECT_EQ(r.final_counts, (Counts{4, 2, 2, 0, 0, 0}));
}

// ---- The parallel loop ---------------------------------------------------

TEST(RunLoop, ParallelLoopRunsAtMostNTestsAtOnce) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  auto body = [&] {
    // The value after the increment includes this body, so it is the number running at this
    // moment.
    const int now = ++running;
    int seen = most.load();
    // Raises `most` to `now` unless it is already as high. A failed exchange reloads `seen`: with
    // now 3 and most 2, another thread may store 3 first, and then seen becomes 3 and the loop
    // ends.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Keeps the bodies alive long enough to overlap, so that a loop without a limit would show
    // more than three at once.
    std::this_thread::sleep_for(20ms);
    --running;
    return TestResult{};
  };
  std::vector<TestDescriptor> tests;
  for (char c = 'a'; c <= 'h'; ++c)
    tests.push_back(test_of(std::string(1, c), body));
  RunnerOptions options;
  options.test_threads = 3;
  Recording r;
  const auto verdict = run_recorded(options, tests, r);
  EXPECT_TRUE(verdict.succeeded);
  // An upper bound only. Whether three bodies really overlap is up to the scheduler, so the test
  // does not demand it.
  EXPECT_LE(most.load(), 3);
  EXPECT_EQ(r.final_counts, (Counts{8, 8, 0, 0, 0, 0}));
  // Starts follow list order, and never more than three are outstanding.
  int outstanding = 0;
  // The names are single letters in list order, so stepping this character gives the next expected
  // start: "started a", then "started b", up to "started h".
  char next_start = 'a';
  for (const auto& e : r.events) {
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // It leaves out "run_started 8", which merely contains the word.
    if (e.rfind("started ", 0) == 0) {
      EXPECT_EQ(e, std::string("started ") + next_start++);
      ++outstanding;
      EXPECT_LE(outstanding, 3);
    } else if (e.rfind("finished ", 0) == 0) {
      --outstanding;
    }
  }
}

// The events of a run that name `test`: "started T", "long T", "finished T ...".
std::vector<std::string> events_of(const Recording& r, const std::string& test) {
  // The second word is compared whole, so a test called "slow" does not pick up events of
  // "slow_0". "run_finished" has no second word and drops out when the reading fails.
  std::vector<std::string> named;
  for (const auto& e : r.events) {
    std::istringstream words(e);
    std::string kind, name;
    if (words >> kind >> name && name == test)
      named.push_back(e);
  }
  return named;
}

TEST(RunLoop, ATestIsMarkedLongRunningOnceWhileItRunsWhenItsIntervalHasPassed) {
  const auto interval = runner::kLongRunningInterval;
  struct Case {
    std::chrono::milliseconds passed;  // while "slow" runs, after "quick" has ended
    bool marked;
  };
  // The manual clock stands at its start when "slow" begins, so the time passed is also the test's
  // running time. One millisecond short of the interval gives no mark, while the exact interval
  // already does.
  const Case cases[] = {{interval - 1ms, false}, {interval, true}, {interval + 1ms, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.passed.count()) + " ms");
    ManualClock clock;
    Recording r;
    bool quick_ended = false;
    bool marked_while_running = false;
    std::vector<TestDescriptor> tests = {
        test_of("slow",
                [&] {
                  // Time passes only for this test: "quick" is no longer running.
                  quick_ended = r.wait_for("finished quick ok");
                  // Moving the clock wakes the waiting loop, which then finds the deadline of
                  // "slow" reached or not.
                  clock.advance(c.passed);
                  if (c.marked) {
                    // Holding the body here proves that the mark comes while the test runs and not
                    // along with its result. In the unmarked case the flag keeps its false, which
                    // is what the check below expects.
                    marked_while_running = r.wait_for("long slow");
                    // Many more intervals pass: the test is not marked again.
                    clock.advance(3 * interval);
                  }
                  return TestResult{};
                }),
        passing("quick"),
    };
    RunnerOptions options;
    // Two are needed: "slow" blocks its own thread until "quick" has been reported, so with a
    // single thread the wait would run into its bound.
    options.test_threads = 2;
    EXPECT_TRUE(run_recorded(options, tests, r, clock).succeeded);
    EXPECT_TRUE(quick_ended);
    EXPECT_EQ(marked_while_running, c.marked);
    const std::vector<std::string> marked = {"started slow", "long slow", "finished slow ok"};
    const std::vector<std::string> unmarked = {"started slow", "finished slow ok"};
    // The exact list also shows that the extra three intervals brought no second "long slow".
    EXPECT_EQ(events_of(r, "slow"), c.marked ? marked : unmarked);
    EXPECT_EQ(events_of(r, "quick"),
              (std::vector<std::string>{"started quick", "finished quick ok"}));
  }
}

TEST(RunLoop, SerialLoopGivesNoLongRunningMarks) {
  ManualClock clock;
  Recording r;
  // The body moves the clock three intervals ahead, far enough for a mark in the parallel loop,
  // and the events still go straight from the start to the result.
  run_recorded(serial_options(),
               {test_of("slow",
                        [&clock] {
                          clock.advance(3 * runner::kLongRunningInterval);
                          return TestResult{};
                        })},
               r, clock);
  EXPECT_EQ(r.events, (std::vector<std::string>{"run_started 1", "started slow", "finished slow ok",
                                                "run_finished"}));
}

TEST(RunLoop, LongRunningLineOfThePrettyReport) {
  ManualClock clock;
  // "sleepy" returns right after moving the clock and does not wait for the mark, so the line has
  // to appear even when the result follows closely. "brisk" may or may not be running at that
  // moment, so no line about it is checked.
  std::vector<TestDescriptor> tests = {
      test_of("sleepy",
              [&clock] {
                clock.advance(runner::kLongRunningInterval);
                return TestResult{};
              }),
      passing("brisk"),
  };
  RunnerOptions options;
  options.test_threads = 2;
  // Without colour codes the output can be searched as plain text.
  options.color = runner::ColorChoice::Never;
  const runner::Settings settings;
  testing::internal::CaptureStdout();
  const auto outcome = runner::run_and_report_with(
      options, settings, tests,
      [&](std::size_t max_name_len, bool is_multithreaded) {
        return runner::make_console_run_report(options, settings, max_name_len, is_multithreaded);
      },
      runner::kLongRunningInterval, clock);
  // Ends the capture before the first check, because GoogleTest prints its own failure messages to
  // the same stream.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(outcome.ok());
  EXPECT_TRUE(outcome.value().succeeded);
  const std::string line = "test sleepy has been running for over 60 seconds\n";
  const auto first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  // A second search from just behind the first hit shows that the line is printed once.
  EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
  EXPECT_LT(first, out.find("test sleepy ... ok\n")) << out;
}

// ---- The threads of the tests -----------------------------------------------

// How many test bodies have run on the calling thread.
thread_local int t_bodies_on_this_thread = 0;

TEST(RunLoop, EachTestRunsOnAFreshThreadNamedAfterItOnlyOnceAnnounced) {
  for (const std::size_t threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    struct Seen {
      std::string test, thread_name, os_name;
      std::uint64_t thread_id;
      int bodies_on_thread;
      bool announced;
    };
    Recording r;
    std::vector<Seen> seen;  // under r.mutex
    std::size_t most_running = 0;
    std::atomic<std::size_t> running{0};
    std::vector<TestDescriptor> tests;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "thread_of_test_" + std::to_string(i);
      // The name is captured by value since it ends with each turn of the loop that builds the
      // list. The rest is shared by reference, which works because every body has finished when
      // the run returns.
      tests.push_back(test_of(name, [&, name] {
        const std::size_t now_running = ++running;
        // A thread-local counter starts at 0 on a new thread, so the result is 1 there. A thread
        // used for a second test would give 2.
        const int bodies = ++t_bodies_on_this_thread;
        {
          std::lock_guard lock(r.mutex);
          // The sink records events under this same mutex, so a start that was announced before
          // the body began has to be visible here.
          const bool announced =
              std::find(r.events.begin(), r.events.end(), "started " + name) != r.events.end();
          seen.push_back({name, runner::current_thread_name(), platform::current_thread_os_name(),
                          platform::current_thread_id(), bodies, announced});
          most_running = std::max(most_running, now_running);
        }
        --running;
        return TestResult{};
      }));
    }
    RunnerOptions options;
    options.test_threads = threads;
    EXPECT_TRUE(run_recorded(options, tests, r).succeeded);
    ASSERT_EQ(seen.size(), tests.size());
    std::set<std::uint64_t> thread_ids;
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.test);
      EXPECT_TRUE(s.announced);
      EXPECT_EQ(s.thread_name, s.test);
      // Systems may limit the length of thread names, on Linux to 15 characters, and
      // "thread_of_test_10" has 17. The expected name therefore comes from a helper and not
      // straight from the test.
      EXPECT_EQ(s.os_name, test_support::os_thread_name(s.test));
      EXPECT_EQ(s.bodies_on_thread, 1);
      EXPECT_NE(s.thread_id, platform::current_thread_id());
      thread_ids.insert(s.thread_id);
    }
    // The set drops repeated ids, so having all 30 means that no two tests shared a thread id.
    EXPECT_EQ(thread_ids.size(), tests.size());
    EXPECT_LE(most_running, threads);
  }
}

TEST(RunLoop, TestsThatNeverStartRunNothingAndLeaveNoThreadBehind) {
  struct Case {
    const char* label;
    std::size_t threads;
    bool fail_fast;
    std::string fail_at;
    bool a_fails;
    bool b_blocks;  // b is still running when the loop stops
  };
  // Each case stops the loop early in a different way. In "start report fails", "b" has been
  // announced but its body must still not run, so it uses the counting body just like "c" and "d".
  const Case cases[] = {
      {"serial, fail-fast", 1, true, "", true, false},
      {"serial, result report fails", 1, false, "finished a ok", false, false},
      {"serial, start report fails", 1, false, "started b", false, false},
      {"parallel, fail-fast", 2, true, "", true, true},
      {"parallel, result report fails", 2, false, "finished a ok", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto never_ran = std::make_shared<std::atomic<int>>(0);
    auto count_run = [never_ran] {
      ++*never_ran;
      return TestResult{};
    };
    // Shared: b's worker is let go and may still be inside set_value().
    auto b_entered = std::make_shared<std::promise<void>>();
    std::shared_future<void> b_began = b_entered->get_future().share();
    std::promise<void> release_b;
    std::shared_future<void> b_released = release_b.get_future().share();
    std::vector<TestDescriptor> tests = {c.a_fails ? failing("a") : passing("a")};
    if (c.b_blocks) {
      // Reports that its body has begun and then blocks, so that one worker is certain to be
      // running when the loop stops.
      tests.push_back(test_of("b", [b_entered, b_released] {
        b_entered->set_value();
        b_released.wait();
        return TestResult{};
      }));
    } else {
      tests.push_back(test_of("b", count_run));
    }
    tests.push_back(test_of("c", count_run));
    tests.push_back(test_of("d", count_run));
    RunnerOptions options;
    options.test_threads = c.threads;
    options.fail_fast = c.fail_fast;
    Recording r;
    r.fail_at = c.fail_at;
    // Every thread the loop makes begins with this thread's capture target
    // and holds it until it ends or its test replaces it with its own.
    const auto held = std::make_shared<runner::CaptureBuffer>();
    // Makes this thread's capture target count its holders: a thread begun by the loop takes a
    // share of `held`, so the use count shows whether one is still around.
    runner::set_capture_target(held);
    const auto verdict = run_recorded(options, tests, r);
    // Drops this thread's own share, leaving the local pointer as the one expected holder.
    runner::set_capture_target(nullptr);
    // Once the body has begun, the worker of "b" has put its own capture target in place of the
    // inherited one. Checking the count earlier could still find its share of `held`.
    if (c.b_blocks)
      b_began.wait();
    // One holder is the local pointer itself. A thread made for "c" or "d" and left waiting would
    // keep a second share.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(never_ran->load(), 0);
    EXPECT_FALSE(verdict.succeeded);
    // Comes last so that "b" is still blocked during the checks above, which shows that the loop
    // returned without waiting for it.
    release_b.set_value();
  }
}

TEST(RunLoop, ExecutionTimeStartsWhenTheBodyBegins) {
  using Clock = std::chrono::steady_clock;
  // There are as many slow tests as threads, so "last" finds every place taken at first, both with
  // one thread and with two.
  for (const std::size_t threads : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // The last test can begin only after one of the slow ones has ended.
    std::mutex mutex;
    std::optional<Clock::time_point> first_end;
    auto slow = [&] {
      std::this_thread::sleep_for(30ms);
      // The slow bodies may end together, so the lock decides which end is the first. That is the
      // earliest moment at which "last" can get a place.
      std::lock_guard lock(mutex);
      if (!first_end)
        first_end = Clock::now();
      return TestResult{};
    };
    std::vector<TestDescriptor> tests;
    for (std::size_t i = 0; i < threads; ++i)
      tests.push_back(test_of("slow_" + std::to_string(i), slow));
    tests.push_back(passing("last"));
    RunnerOptions options;
    options.test_threads = threads;
    // Having time options at all turns on the timing, even with their default values; without them
    // no execution times would reach the recording.
    options.time_options = runner::TimeOptions{};
    Recording r;
    EXPECT_TRUE(run_recorded(options, tests, r).succeeded);
    const Clock::time_point run_end = Clock::now();
    ASSERT_TRUE(first_end.has_value());
    ASSERT_EQ(r.exec_times.count("last"), 1u);
    // "last" ran entirely between the first slow end and the end of the run. A time counted from
    // the start of the run would include the 30 ms sleep and would normally exceed this bound.
    EXPECT_LE(r.exec_times["last"], run_end - *first_end);
  }
}

// ---- Benchmarks and test mode --------------------------------------------

TEST(RunLoop, BenchModeIgnoresTestsAndRunsBenchmarksOnTheLoopThread) {
  std::atomic<int> test_runs{0};
  // A plain variable is enough, because the benchmark is expected to write it on this very thread.
  std::thread::id bench_thread;
  std::vector<TestDescriptor> tests = {
      benchmark("a", [&] { bench_thread = std::this_thread::get_id(); }),
      benchmark("abc", [] {}),
      test_of("plain",
              [&] {
                ++test_runs;
                return TestResult{};
              }),
  };
  RunnerOptions options = serial_options();
  options.bench_benchmarks = true;
  // With tests switched off they are not filtered out: "plain" still counts in the total and is
  // reported as ignored.
  options.run_tests = false;
  Recording r;
  const auto verdict = run_recorded(options, tests, r);
  EXPECT_TRUE(verdict.succeeded);
  EXPECT_EQ(test_runs.load(), 0);
  EXPECT_EQ(bench_thread, std::this_thread::get_id());
  // The width comes from the benchmarks alone: "abc" has 3 characters, while "plain" with its 5
  // does not count.
  EXPECT_EQ(r.max_name_len, 3u);
  // Tests first (here: reported ignored), then the benchmarks in list order.
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"run_started 3", "started plain", "finished plain ignored",
                                      "started a", "finished a bench", "started abc",
                                      "finished abc bench", "run_finished"}));
  // One ignored test and two measured benchmarks make up the total of 3. Benchmarks are not
  // counted as passed.
  EXPECT_EQ(r.final_counts, (Counts{3, 0, 0, 1, 2, 0}));
  EXPECT_EQ(r.metrics.size(), 2u);
  EXPECT_EQ(r.metrics.count("abc"), 1u);
}

TEST(RunLoop, BenchmarksRunOnceAsTestsWithoutBenchMode) {
  std::atomic<int> runs{0};
  // Outside bench mode the benchmark keeps its place in the list, so "a" comes before "b". It
  // counts as a passed test and leaves no metrics.
  std::vector<TestDescriptor> tests = {benchmark("a", [&] { ++runs; }), passing("b")};
  Recording r;
  const auto verdict = run_recorded(serial_options(), tests, r);
  EXPECT_TRUE(verdict.succeeded);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(r.events, (std::vector<std::string>{"run_started 2", "started a", "finished a ok",
                                                "started b", "finished b ok", "run_finished"}));
  EXPECT_TRUE(r.metrics.empty());
}

TEST(RunLoop, BenchmarksAreSkippedWhenFailFastStoppedTheTests) {
  std::atomic<int> bench_runs{0};
  RunnerOptions options = serial_options();
  options.bench_benchmarks = true;
  options.fail_fast = true;
  Recording r;
  // The benchmark is listed first, yet the test runs before it. The failure of "b" then ends the
  // run, and "a" is not even announced though it is part of the total of 2.
  run_recorded(options, {benchmark("a", [&] { ++bench_runs; }), failing("b")}, r);
  EXPECT_EQ(bench_runs.load(), 0);
  EXPECT_EQ(r.events, (std::vector<std::string>{"run_started 2", "started b", "finished b failed",
                                                "run_finished"}));
}

// ---- Repetition ------------------------------------------------------------

runner::Repeat repeat(std::size_t count, bool until_fail = false) {
  return runner::Repeat{count, until_fail};
}

// The names in the events of one kind ("started ", "finished "), in order.
std::vector<std::string> names_in_events(const Recording& r, const std::string& kind) {
  // What follows the kind is kept whole, so "finished a#1 ok" gives "a#1 ok" with its outcome. The
  // blank at the end of `kind` has to be passed in as part of the prefix.
  std::vector<std::string> names;
  for (const auto& e : r.events) {
    if (e.rfind(kind, 0) == 0)
      names.push_back(e.substr(kind.size()));
  }
  return names;
}

// Called from a test body: returns once the run has told its report
// `event` (a hang guard of a minute aside).
void wait_for_event(Recording& r, const std::string& event) {
  // Gives no sign when the time runs out; the body simply goes on, and the wrong order of events
  // then fails the caller's checks.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < give_up) {
    {
      // The lock covers one look at the events and is released before the sleep, so the loop can
      // record the awaited event in between.
      std::lock_guard lock(r.mutex);
      if (std::find(r.events.begin(), r.events.end(), event) != r.events.end())
        return;
    }
    std::this_thread::sleep_for(1ms);
  }
}

TEST(RunLoop, RepeatRunsTheSelectionOverAndOverEachRunAnInstanceOfItsOwn) {
  for (const std::size_t threads : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    RunnerOptions options;
    options.test_threads = threads;
    options.repeat = repeat(2);
    options.skip = {"zz"};
    Recording r;
    // Runs of the same test may overlap when there are three threads, so the shared set needs a
    // lock.
    std::mutex names_mutex;
    std::multiset<std::string> thread_names;
    const auto verdict = run_recorded(options,
                                      {test_of("a",
                                               [&] {
                                                 std::lock_guard lock(names_mutex);
                                                 thread_names.insert(runner::current_thread_name());
                                                 return TestResult{};
                                               }),
                                       failing("b"), ignored("c"), passing("zz_skipped")},
                                      r);
    EXPECT_FALSE(verdict.succeeded);
    // The whole selection runs once before its second round begins, and starts keep that order
    // with several threads too. Three selected tests times two runs give the 6 announced below.
    EXPECT_EQ(names_in_events(r, "started "),
              (std::vector<std::string>{"a#1", "b#1", "c#1", "a#2", "b#2", "c#2"}));
    EXPECT_EQ(r.events.front(), "run_started 6");
    // Only the serial loop fixes the order of the results. With three threads the counts and the
    // unordered comparisons below have to do.
    if (threads == 1) {
      EXPECT_EQ(names_in_events(r, "finished "),
                (std::vector<std::string>{"a#1 ok", "b#1 failed", "c#1 ignored", "a#2 ok",
                                          "b#2 failed", "c#2 ignored"}));
    }
    // Runs are counted one by one, so "a", "b" and "c" bring two each. The skipped test was not
    // repeated and counts once as filtered out.
    EXPECT_EQ(r.final_counts, (Counts{6, 2, 2, 2, 0, 1}));
    EXPECT_EQ(std::multiset<std::string>(r.successes.begin(), r.successes.end()),
              (std::multiset<std::string>{"a#1", "a#2"}));
    ASSERT_EQ(r.failures.size(), 2u);
    // Each instance runs on a thread of its own, named after the instance.
    EXPECT_EQ(thread_names, (std::multiset<std::string>{"a#1", "a#2"}));
    // The tallies follow the list and not the order of the results. The ignored "c" is included as
    // well, with two runs and no failure.
    EXPECT_EQ(r.tallies,
              (std::vector<std::string>{"a failed 0 of 2, first 0", "b failed 2 of 2, first 1",
                                        "c failed 0 of 2, first 0"}));
  }
}

TEST(RunLoop, TheTallyNamesTheLowestFailedRunWhateverOrderTheyFinishIn) {
  // Runs 2 and 4 fail; run 4 ends first, while run 2 is held back until it
  // has.
  Recording r;
  RunnerOptions options;
  // Every run has a thread of its own, so holding back "t#2" cannot keep "t#4" from starting.
  options.test_threads = 4;
  options.repeat = repeat(4);
  const auto verdict = run_recorded(
      options,
      {test_of("t",
               [&r] {
                 // All the runs share one body, and the name of the thread is how the body learns
                 // which run it is in.
                 const std::string name = runner::current_thread_name();
                 if (name == "t#2")
                   wait_for_event(r, "finished t#4 failed");
                 return name == "t#2" || name == "t#4" ? TestResult{"broke"} : TestResult{};
               })},
      r);
  EXPECT_FALSE(verdict.succeeded);
  const std::vector<std::string> finished = names_in_events(r, "finished ");
  // Gives the position in the list of results, so a smaller number means that the result was
  // reported earlier.
  const auto at = [&](const std::string& e) {
    return std::find(finished.begin(), finished.end(), e) - finished.begin();
  };
  EXPECT_LT(at("t#4 failed"), at("t#2 failed"));
  EXPECT_EQ(r.tallies, std::vector<std::string>{"t failed 2 of 4, first 2"});
}

TEST(RunLoop, UntilFailStopsStartingInstancesAndLetsTheRunningOnesFinish) {
  // Serial: the failing run is the last one.
  {
    // Shared by all the runs of "flaky", so the body can fail on its second call: "flaky#1" passes
    // and "flaky#2" fails.
    std::atomic<int> flaky_runs{0};
    RunnerOptions options = serial_options();
    // Up to five rounds of two tests are announced as "run_started 10", and the failure in the
    // second round leaves six of those runs unstarted.
    options.repeat = repeat(5, true);
    Recording r;
    const auto verdict = run_recorded(
        options,
        {passing("a"),
         test_of("flaky",
                 [&] { return ++flaky_runs == 2 ? TestResult{"second run"} : TestResult{}; })},
        r);
    EXPECT_FALSE(verdict.succeeded);
    EXPECT_EQ(r.events, (std::vector<std::string>{
                            "run_started 10", "started a#1", "finished a#1 ok", "started flaky#1",
                            "finished flaky#1 ok", "started a#2", "finished a#2 ok",
                            "started flaky#2", "finished flaky#2 failed", "run_finished"}));
    // The runs never started leave the total: the counts add up.
    EXPECT_EQ(r.final_counts, (Counts{4, 3, 1, 0, 0, 0}));
    // The tallies also count just the runs that took place, so they say 2 and not the 5 that were
    // asked for.
    EXPECT_EQ(r.tallies, (std::vector<std::string>{"a failed 0 of 2, first 0",
                                                   "flaky failed 1 of 2, first 2"}));
  }
  // Parallel: "slow#1" is still running when "fails#1" is taken; it runs to
  // its end, and nothing else starts.
  {
    Recording r;
    auto later_runs = std::make_shared<std::atomic<int>>(0);
    RunnerOptions options;
    options.test_threads = 2;
    options.repeat = repeat(3, true);
    const auto verdict = run_recorded(options,
                                      {test_of("slow",
                                               [&r, later_runs] {
                                                 // Any later run of "slow" would be counted here. It
                                                 // must not wait for the event, since its purpose is
                                                 // to show that it was started at all.
                                                 if (runner::current_thread_name() != "slow#1") {
                                                   ++*later_runs;
                                                   return TestResult{};
                                                 }
                                                 // Keeps "slow#1" running until the failure has been
                                                 // reported, so the stop is certain to happen while a
                                                 // test is still active.
                                                 wait_for_event(r, "finished fails#1 failed");
                                                 return TestResult{};
                                               }),
                                       failing("fails")},
                                      r);
    EXPECT_FALSE(verdict.succeeded);
    EXPECT_EQ(later_runs->load(), 0);
    // Unlike fail-fast, the loop waits here: the result of "slow#1" arrives after the failure and
    // is reported and counted. Two of the six announced runs remain in the total.
    EXPECT_EQ(r.events, (std::vector<std::string>{"run_started 6", "started slow#1",
                                                  "started fails#1", "finished fails#1 failed",
                                                  "finished slow#1 ok", "run_finished"}));
    EXPECT_EQ(r.final_counts, (Counts{2, 1, 1, 0, 0, 0}));
  }
}

// ---- Order -----------------------------------------------------------------

TEST(RunLoop, SeedShufflesTestsButNotBenchmarks) {
  // The shuffle order of these names for seed 7 comes from an independent
  // implementation of the shuffle.
  std::vector<TestDescriptor> tests;
  for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}) {
    tests.push_back(passing(name));
  }
  // The two benchmarks are listed against the alphabet, so their unchanged order below shows that
  // they are neither shuffled nor sorted.
  tests.push_back(benchmark("y_bench", [] {}));
  tests.push_back(benchmark("x_bench", [] {}));
  // Starts are compared, not results, so one expected order holds for both loops.
  for (std::size_t threads : {1u, 2u}) {
    RunnerOptions options;
    options.test_threads = threads;
    options.shuffle_seed = 7;
    // Makes the benchmarks run as benchmarks, after all the tests. Run as tests, they would belong
    // to the list that gets shuffled.
    options.bench_benchmarks = true;
    Recording r;
    run_recorded(options, tests, r);
    EXPECT_EQ(r.seed, std::optional<std::uint64_t>(7));
    std::vector<std::string> started;
    for (const auto& e : r.events) {
      // The prefix has 8 characters, the same number that is cut off below to leave the name.
      if (e.rfind("started ", 0) == 0)
        started.push_back(e.substr(8));
    }
    EXPECT_EQ(started, (std::vector<std::string>{"zeta", "theta", "gamma", "delta", "eta",
                                                 "epsilon", "beta", "alpha", "y_bench", "x_bench"}))
        << threads << " threads";
  }
}

// ---- The log file ----------------------------------------------------------

TEST(RunLoop, LogFileHoldsOneLinePerFinishedTest) {
  TempDir dir;
  const auto log = dir.path() / "run.log";
  {
    // Puts something into the file first, so the exact comparison below fails if the run appends
    // instead of starting the file afresh. The inner scope closes the stream before the run opens
    // the same path.
    std::ofstream old(log);
    old << "left over from an earlier run\n";
  }
  TestDescriptor panics_expected = passing("e_should_panic");
  panics_expected.expected_failure = ExpectedFailure::yes();
  RunnerOptions options = serial_options();
  options.logfile = log.string();
  Recording r;
  run_recorded(options,
               {passing("a_ok"), failing("b_fails"), ignored("c_ignored", "too slow"),
                ignored("d_ignored"), panics_expected},
               r);
  // Each line has the outcome, then a message if there is one, then the name. The failure text of
  // "b_fails" is not written, whereas the reason for ignoring and the note about the missing panic
  // are.
  EXPECT_EQ(read_file(log),
            "ok a_ok\n"
            "failed b_fails\n"
            "ignored: too slow c_ignored\n"
            "ignored d_ignored\n"
            "failed: test did not panic as expected e_should_panic\n");
}

TEST(RunLoop, LogFileCarriesTheExecutionTimeWhenTimed) {
  TempDir dir;
  const auto log = dir.path() / "timed.log";
  RunnerOptions options = serial_options();
  options.logfile = log.string();
  options.time_options = runner::TimeOptions{};
  Recording r;
  run_recorded(options, {passing("quick"), ignored("skipped")}, r);
  // The measured time varies, so a pattern checks its form: seconds with exactly three decimals.
  // The ignored test did not run and its line has no time.
  const std::string text = read_file(log);
  EXPECT_TRUE(
      std::regex_match(text, std::regex("ok quick <[0-9]+\\.[0-9]{3}s>\nignored skipped\n")))
      << text;
}

TEST(RunLoop, LogFileThatCannotBeCreatedEndsTheRunBeforeAnyReport) {
  TempDir dir;
  RunnerOptions options = serial_options();
  // The directory "missing" was not created, and opening a file does not create its parent
  // directories, so the log cannot be made.
  options.logfile = (dir.path() / "missing" / "run.log").string();
  std::atomic<int> runs{0};
  Recording r;
  const auto verdict = run_recorded(options,
                                    {test_of("a",
                                             [&] {
                                               ++runs;
                                               return TestResult{};
                                             })},
                                    r);
  // Compared with the portable condition, which matches whatever code the system gives for a
  // missing directory. The error also names the path that was asked for.
  EXPECT_TRUE(verdict.error.code() == std::errc::no_such_file_or_directory) << verdict.error.code();
  EXPECT_EQ(verdict.error.path(), *options.logfile);
  // Not even the start of the run is reported, so the log file has to be opened before the first
  // report call.
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(runs.load(), 0);
}

// ---- Report errors ---------------------------------------------------------

TEST(RunLoop, ReportErrorEndsTheRunAtOnce) {
  struct Case {
    std::size_t threads;
    std::string fail_at;
    std::vector<std::string> events;
  };
  // Every expected list ends with its failing event. With two threads "b" was already started when
  // the report of "a" fails, but neither its result nor the start of "c" follows.
  const Case cases[] = {
      {1, "run_started 3", {"run_started 3"}},
      {1, "started b", {"run_started 3", "started a", "finished a ok", "started b"}},
      {1, "finished a ok", {"run_started 3", "started a", "finished a ok"}},
      {2, "finished a ok", {"run_started 3", "started a", "started b", "finished a ok"}},
  };
  for (const Case& c : cases) {
    RunnerOptions options;
    options.test_threads = c.threads;
    Recording r;
    r.fail_at = c.fail_at;
    // "b" waits for "a" to be reported, so the order of results is fixed.
    auto a_reported = std::make_shared<std::promise<void>>();
    // Captured by value in "b", whose worker may still be waiting when the run has returned.
    std::shared_future<void> a_done = a_reported->get_future().share();
    const auto verdict = run_recorded(options,
                                      {passing("a"),
                                       test_of("b",
                                               [a_done] {
                                                 a_done.wait_for(10s);
                                                 return TestResult{};
                                               }),
                                       passing("c")},
                                      r);
    // Happens once the run is over, so within its ten seconds "b" cannot deliver a result that
    // competes with the one of "a". The bound lets its worker end in any case.
    a_reported->set_value();
    EXPECT_EQ(verdict.error, std::make_error_code(std::errc::broken_pipe)) << c.fail_at;
    EXPECT_EQ(r.events, c.events) << c.fail_at;
  }
}

// Runs three tests serially and in parallel; true when every one ran on
// this thread and the reports came in the loop's usual order.
bool every_test_runs_inline() {
  // Taken on the calling thread, which is also the one that runs the loop, so a body with the same
  // id ran inline.
  const std::uint64_t loop_thread = platform::current_thread_id();
  bool all_inline = true;
  auto body = [&] {
    all_inline = all_inline && platform::current_thread_id() == loop_thread;
    return TestResult{};
  };
  // The same list serves both runs: run_recorded takes its tests by value, so each run gets
  // copies.
  const std::vector<TestDescriptor> tests = {test_of("a", body), test_of("b", body),
                                             test_of("c", body)};
  Recording serial;
  const bool serial_ok =
      run_recorded(serial_options(), tests, serial).succeeded &&
      serial.events == std::vector<std::string>{"run_started 3", "started a",     "finished a ok",
                                                "started b",     "finished b ok", "started c",
                                                "finished c ok", "run_finished"};
  // Two places are filled before a result is taken, hence "started b" before "finished a ok".
  // Taking the result of "a" frees a place, and "c" starts before "b" is reported.
  RunnerOptions options;
  options.test_threads = 2;
  Recording parallel;
  // A test run inline counts as running until its result is taken.
  const bool parallel_ok =
      run_recorded(options, tests, parallel).succeeded &&
      parallel.events == std::vector<std::string>{"run_started 3", "started a",   "started b",
                                                  "finished a ok", "started c",   "finished b ok",
                                                  "finished c ok", "run_finished"};
  return all_inline && serial_ok && parallel_ok;
}

// No thread can get its stack, so no worker can be made, ahead or at the
// start: every test runs on the loop's own thread, in order.
TEST(RunLoop, TestsRunInlineWhenNoThreadCanBeMade) {
  // Has to be a named object: it lives to the end of the test, while a temporary would be
  // destroyed before the runs on the next line.
  const test_support::ScopedStackSetting huge_stacks("+4611686018427387904");
  EXPECT_TRUE(every_test_runs_inline());
}

// ---- List mode -------------------------------------------------------------

struct ListingRecording : runner::ListingSink {
  std::vector<std::string> events;
  std::string fail_at;
  IoStatus note(std::string e) {
    // As in the sink above, the entry is recorded even when it is the one that fails, so an
    // expected list ends with the failing entry.
    const bool fail = e == fail_at;
    events.push_back(std::move(e));
    return fail ? std::make_error_code(std::errc::io_error) : IoStatus{};
  }
  IoStatus discovery_started(const runner::DiscoveryStarted&) override {
    return note("discovery_started");
  }
  IoStatus test_discovered(const runner::TestDiscovered& e) override {
    const TestDescriptor& d = e.desc;
    const std::string_view kind = e.kind_word;
    // The mark follows the descriptor as the listing hands it over. This is how the tests see that
    // some modes clear the ignore flag.
    return note(d.name + ": " + std::string(kind) + (d.ignore ? " (ignored)" : ""));
  }
  IoStatus discovery_finished(const runner::DiscoveryFinished& e) override {
    const runner::DiscoveryCounts& c = e.counts;
    return note("counts " + std::to_string(c.tests) + " " + std::to_string(c.benchmarks) + " " +
                std::to_string(c.ignored));
  }
};

// Gives one benchmark, one plain test, one ignored test and one meant for the skip option. A new
// list is built on each call, so no case sees changes made by another.
std::vector<TestDescriptor> listing_registry() {
  return {benchmark("a_bench", [] {}), passing("b_test"), ignored("c_ignored"),
          passing("d_skipped")};
}

TEST(ListMode, AnnouncesAndCountsTheSelectedEntries) {
  struct Case {
    runner::IgnoredMode mode;
    bool bench;
    std::vector<std::string> events;
  };
  // The counts are tests, benchmarks and ignored tests in that order. With Respect, "c_ignored" is
  // both among the 2 tests and the 1 ignored; Include lists it as a normal test, giving 2 1 0;
  // Only drops everything else, giving 1 0 0.
  const Case cases[] = {
      {runner::IgnoredMode::Respect,
       false,
       {"discovery_started", "a_bench: benchmark", "b_test: test", "c_ignored: test (ignored)",
        "counts 2 1 1"}},
      {runner::IgnoredMode::Include,
       false,
       {"discovery_started", "a_bench: benchmark", "b_test: test", "c_ignored: test",
        "counts 2 1 0"}},
      {runner::IgnoredMode::Only, false, {"discovery_started", "c_ignored: test", "counts 1 0 0"}},
      // --bench changes nothing in a listing.
      {runner::IgnoredMode::Respect,
       true,
       {"discovery_started", "a_bench: benchmark", "b_test: test", "c_ignored: test (ignored)",
        "counts 2 1 1"}},
  };
  for (const Case& c : cases) {
    RunnerOptions options;
    options.list = true;
    // Removes "d_skipped" in every case, which is why it is in none of the expected lists or
    // counts.
    options.skip = {"skipped"};
    options.run_ignored = c.mode;
    options.bench_benchmarks = c.bench;
    options.run_tests = !c.bench;
    ListingRecording listing;
    // A status that converts to true carries an error, so false here means that the listing
    // succeeded.
    EXPECT_FALSE(runner::list_tests_to(options, listing_registry(), listing));
    EXPECT_EQ(listing.events, c.events);
  }
}

TEST(ListMode, LogFileGetsKindWordAndName) {
  TempDir dir;
  const auto log = dir.path() / "list.log";
  RunnerOptions options;
  options.list = true;
  options.logfile = log.string();
  ListingRecording listing;
  EXPECT_FALSE(runner::list_tests_to(options, listing_registry(), listing));
  // Without a skip option all four entries are written. The ignored test gets the plain word
  // "test" and no mark, unlike in the listing itself.
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest b_test\ntest c_ignored\ntest d_skipped\n");
}

TEST(ListMode, ErrorsEndTheListingAtOnce) {
  TempDir dir;
  {
    RunnerOptions options;
    options.logfile = (dir.path() / "no" / "such" / "dir.log").string();
    ListingRecording listing;
    const IoStatus error = runner::list_tests_to(options, listing_registry(), listing);
    EXPECT_TRUE(error.code() == std::errc::no_such_file_or_directory) << error.code();
    EXPECT_EQ(error.path(), *options.logfile);
    // The log file is opened before discovery is announced, so the sink receives nothing at all.
    EXPECT_TRUE(listing.events.empty());
  }
  {
    RunnerOptions options;
    ListingRecording listing;
    listing.fail_at = "b_test: test";
    EXPECT_EQ(runner::list_tests_to(options, listing_registry(), listing),
              std::make_error_code(std::errc::io_error));
    // The failing entry is the last one. The remaining tests are not announced, and no closing
    // counts are given.
    EXPECT_EQ(listing.events, (std::vector<std::string>{"discovery_started", "a_bench: benchmark",
                                                        "b_test: test"}));
  }
}

}  // namespace
