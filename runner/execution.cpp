// Running one test: ignored results, benchmarks on the caller's thread,
// named worker threads with output capture, and judging what happened.
#include "runner/execution.hpp"

#include <chrono>
#include <memory>

#include "runner/bencher.hpp"
#include "runner/capture.hpp"
#include "runner/failure.hpp"
#include "runner/failure_report.hpp"
#include "runner/test_scope.hpp"
#include "runner/threads.hpp"
#include "runner/timing.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

// Runs one test and puts one FinishedTest on the results queue. start_test picks the path: an
// ignored test is answered at once, a benchmark runs on the caller's thread, and other tests get a
// worker thread, or the caller's when none can be had just then. Both ways of running open a
// TestScope, let call_body turn whatever is thrown into a RaisedFailure, close the scope with it,
// and only then settle the outcome and take the output. Descriptors and the queue are passed by
// address, so they must outlive the workers.
class WorkerThread final : public WorkerHandle {
 public:
  explicit WorkerThread(ThreadHandle handle) : handle_(std::move(handle)) {}
  bool join() override { return !handle_.join(); }

 private:
  ThreadHandle handle_;
};

FailurePlace declaration_place(const TestDescriptor& desc) {
  return FailurePlace{desc.source_path, desc.start_line, desc.start_col};
}

// A returned failure text counts as a raised failure with that text, but
// writes no report (nothing was raised).
std::optional<RaisedFailure> from_result(TestResult result) {
  if (!result)
    return std::nullopt;
  // Marked as text, so a returned failure can satisfy an expected failure and its substring just
  // as a thrown one does.
  return RaisedFailure{true, std::move(*result), {}};
}

// Runs a body, catching whatever it raises (the report is written then).
std::optional<RaisedFailure> call_body(const TestBody& body, Bencher& bencher) {
  try {
    if (const auto* plain = std::get_if<PlainTest>(&body))
      return from_result(plain->run());
    if (const auto* bench = std::get_if<Benchmark>(&body))
      return from_result(bench->run(bencher));
    if (const auto* once = std::get_if<BenchmarkOnce>(&body))
      return from_result(once->run(bencher));
    return std::nullopt;
  } catch (...) {
    // This must stay inside the handler: report_caught_failure rethrows the current exception to
    // learn its type, and without one the process would terminate.
    return report_caught_failure();
  }
}

BenchSummary bench_summary(const Bencher& bencher) {
  const Bencher::Stats& stats = bencher.stats();
  BenchSummary summary;
  // Without a measurement there is nothing to divide or copy, so the summary keeps its defaults.
  if (!stats.measured)
    return summary;
  summary.median = stats.median;
  summary.min = stats.min;
  summary.max = stats.max;
  summary.sum = stats.sum;
  const auto median_ns = static_cast<std::uint64_t>(stats.median);
  // Bytes per nanosecond times 1000 is megabytes per second: 4096 bytes at a median of 2048 ns
  // give 4096000 / 2048 = 2000. The product is formed in 128 bits because it may not fit in 64,
  // and a median below 1 ns divides by 1 instead of zero.
  const unsigned __int128 per_s =
      static_cast<unsigned __int128>(bencher.bytes) * 1000 / (median_ns < 1 ? 1 : median_ns);
  summary.mb_per_s = per_s > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(per_s);
  return summary;
}

// The failure place for raises of unknown origin, restored when a run on
// the caller's own thread is over.
class PlaceScope {
 public:
  // The old place is saved in the initializer, before the body overwrites it.
  explicit PlaceScope(const TestDescriptor& desc) : saved_(current_failure_place()) {
    set_current_failure_place(declaration_place(desc));
  }
  ~PlaceScope() { set_current_failure_place(std::move(saved_)); }
  PlaceScope(const PlaceScope&) = delete;
  PlaceScope& operator=(const PlaceScope&) = delete;

 private:
  std::optional<FailurePlace> saved_;
};

// The outcome follows from the failure alone; judge_outcome is not called, so expected failures
// and time limits play no part here.
void run_benchmark(const RunnerOptions& options, std::size_t test_number,
                   const TestDescriptor& desc, ResultsQueue& results) {
  TestScope scope(options.nocapture);
  std::optional<RaisedFailure> failure;
  Bencher bencher(Bencher::Mode::Measure);
  {
    PlaceScope place(desc);
    failure = call_body(desc.body, bencher);
  }
  scope.done(failure);
  TestOutcome outcome =
      failure ? TestOutcome::failed() : TestOutcome::bench_result(bench_summary(bencher));
  std::string output = scope.output();
  results.put(
      FinishedTest{test_number, &desc, std::move(outcome), std::nullopt, std::move(output)});
}

// What a worker needs, bundled because a thread start passes a single pointer. The time options
// are copied, while the descriptor and the queue are only pointed to.
struct WorkerJob {
  const TestDescriptor* desc;
  std::size_t test_number;
  bool nocapture;
  std::optional<TimeOptions> time_options;
  ResultsQueue* results;
};

}  // namespace

// Judges in two steps: first the failure against what the test expects, then the time limit. The
// second step can only turn an ok outcome into a failed one, so a slow test that also failed keeps
// its first reason.
TestOutcome judge_outcome(const TestDescriptor& desc, const std::optional<RaisedFailure>& failure,
                          const std::optional<TimeOptions>& time_options,
                          std::optional<Duration> exec_time) {
  const ExpectedFailure& expected = desc.expected_failure;
  TestOutcome outcome = TestOutcome::ok();
  switch (expected.kind) {
    case ExpectedFailure::Kind::No:
      if (failure)
        outcome = TestOutcome::failed();
      break;
    case ExpectedFailure::Kind::Yes:
    case ExpectedFailure::Kind::YesWithMessage:
      if (!failure) {
        std::string message = "test did not panic as expected";
        if (!desc.source_path.empty()) {
          message += " at " + desc.source_path + ":" + std::to_string(desc.start_line) + ":" +
                     std::to_string(desc.start_col);
        }
        outcome = TestOutcome::failed_with_message(std::move(message));
      } else if (expected.kind == ExpectedFailure::Kind::YesWithMessage) {
        // A payload that is not text has nothing to search, so it fails the expectation and the
        // message names its type instead.
        if (!failure->is_text) {
          outcome = TestOutcome::failed_with_message(
              "expected panic with string value,\n found non-string value: `" + failure->type_name +
              "`\n     expected substring: " + quote_text(expected.substring));
        } else if (failure->text.find(expected.substring) == std::string::npos) {
          // The expected text may stand anywhere in the failure's text: "out of range" accepts
          // "index out of range: 7", while "bad index" is refused with both texts quoted.
          outcome = TestOutcome::failed_with_message(
              "panic did not contain expected string\n      panic message: " +
              quote_text(failure->text) +
              "\n expected substring: " + quote_text(expected.substring));
        }
      }
      break;
  }
  // An expected failure that did occur is ok by now, so it can still exceed the limit. An untimed
  // run has no exec_time and passes by.
  if (outcome.kind == TestOutcome::Kind::Ok && time_options && time_options->fail_on_critical &&
      exec_time && reaches_critical(*time_options, desc, *exec_time)) {
    outcome = TestOutcome::time_limit_exceeded();
  }
  return outcome;
}

// Covers a worker that fails after its result was put on the queue. Only an ok outcome is
// replaced, so a more exact reason is kept.
void apply_join_rule(bool worker_failed, TestOutcome& outcome) {
  if (worker_failed && outcome.kind == TestOutcome::Kind::Ok) {
    outcome = TestOutcome::failed_with_message("panicked after reporting success");
  }
}

// Serves both as the worker's work and as the fallback on the caller's thread, which is why the
// failure place is scoped and not just set.
void run_in_process(const TestDescriptor& desc, std::size_t test_number, bool nocapture,
                    const std::optional<TimeOptions>& time_options, ResultsQueue& results) {
  TestScope scope(nocapture);
  std::optional<RaisedFailure> failure;
  std::optional<Duration> exec_time;
  {
    PlaceScope place(desc);
    Bencher bencher(Bencher::Mode::Once);
    std::optional<Clock::time_point> start;
    if (time_options)
      start = Clock::now();
    failure = call_body(desc.body, bencher);
    // The interval includes writing the failure report, since call_body does that before it
    // returns.
    if (start)
      exec_time = std::chrono::duration_cast<Duration>(Clock::now() - *start);
  }
  scope.done(failure);
  TestOutcome outcome = judge_outcome(desc, failure, time_options, exec_time);
  // The buffer's lock is a plain mutex: a thread that fails while holding
  // it unwinds and releases it, so the bytes can always be taken.
  std::string output = scope.output();
  results.put(FinishedTest{test_number, &desc, std::move(outcome), exec_time, std::move(output)});
}

// A handle comes back only when a thread was started. Null means the result is already on the
// queue and there is nothing to join.
std::unique_ptr<WorkerHandle> start_test(const RunnerOptions& options, bool force_ignore,
                                         std::size_t test_number, const TestDescriptor& desc,
                                         ResultsQueue& results) {
  // Checked before the benchmark branch, so an ignored benchmark does not run either.
  if (force_ignore || desc.ignore) {
    results.put(FinishedTest{test_number, &desc, TestOutcome::ignored(), std::nullopt, {}});
    return nullptr;
  }
  if (desc.is_benchmark()) {
    run_benchmark(options, test_number, desc, results);
    return nullptr;
  }

  // A raw pointer, because ownership depends on the launch: a started worker takes the job over,
  // otherwise this function takes it back below.
  auto* job = new WorkerJob{&desc, test_number, options.nocapture, options.time_options, &results};
  ThreadLaunch launch = launch_thread(
      desc.name,
      [](void* context) {
        // Owning the job from the first statement frees it even if the run unwinds.
        std::unique_ptr<WorkerJob> owned(static_cast<WorkerJob*>(context));
        run_in_process(*owned->desc, owned->test_number, owned->nocapture, owned->time_options,
                       *owned->results);
      },
      job, nullptr);
  // From here the job belongs to the worker, which may already have deleted it, so it must not be
  // touched.
  if (launch.handle.valid())
    return std::make_unique<WorkerThread>(std::move(launch.handle));

  std::unique_ptr<WorkerJob> owned(job);
  // No thread could be had for now, so the test runs here and the run goes on; other launch errors
  // end in an internal failure.
  if (launch.would_block) {
    run_in_process(*owned->desc, owned->test_number, owned->nocapture, owned->time_options,
                   results);
    return nullptr;
  }
  internal_failure("failed to spawn thread to run test: " + describe_thread_error(launch.error));
}

void install_capture_hooks() {
  install_stream_redirection();
  install_failure_report_wrapper();
}

}  // namespace runner
