// Running one test: ignored results, benchmarks on the caller's thread,
// named worker threads with output capture, and judging what happened.
#include "runner/run/execution.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/crash_report.hpp"
#include "runner/bencher.hpp"
#include "runner/capture.hpp"
#include "runner/failure_place.hpp"
#include "runner/failure_report.hpp"
#include "runner/run/threads.hpp"
#include "runner/test_scope.hpp"
#include "runner/timing.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

// The thread handle's join tells of a normal end, so its answer is negated to fit the interface,
// where true means a raised failure.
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
  // Marked as text, so that judge_outcome can search it for an expected substring just as it does
  // a raised message.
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
    // A body that holds none of the three kinds counts as passed.
    return std::nullopt;
  } catch (...) {
    // Nothing raised by the body gets past this point, so the callers go on to close their scope
    // and queue a result.
    return report_caught_failure();
  }
}

// An unmeasured benchmark keeps the summary's default values. Otherwise the rate comes from bytes
// per iteration and the median in nanoseconds: 4096 bytes at 2000 ns give 4096 * 1000 / 2000 =
// 2048 MB/s.
BenchSummary bench_summary(const Bencher& bencher) {
  const Bencher::Stats& stats = bencher.stats();
  BenchSummary summary;
  if (!stats.measured)
    return summary;
  summary.median = stats.median;
  summary.min = stats.min;
  summary.max = stats.max;
  summary.sum = stats.sum;
  const auto median_ns = static_cast<std::uint64_t>(stats.median);
  // The product is taken in 128 bits because bytes * 1000 can exceed 64. A median that converts to
  // 0 is divided as 1, and a rate too large for the field is held at its maximum.
  const unsigned __int128 per_s =
      static_cast<unsigned __int128>(bencher.bytes) * 1000 / (median_ns < 1 ? 1 : median_ns);
  summary.mb_per_s = per_s > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(per_s);
  return summary;
}

// The failure place for raises of unknown origin, restored when a run on
// the caller's own thread is over.
class PlaceScope {
 public:
  explicit PlaceScope(const TestDescriptor& desc) : saved_(current_failure_place()) {
    set_current_failure_place(declaration_place(desc));
  }
  ~PlaceScope() { set_current_failure_place(std::move(saved_)); }
  PlaceScope(const PlaceScope&) = delete;
  PlaceScope& operator=(const PlaceScope&) = delete;

 private:
  std::optional<FailurePlace> saved_;
};

// The result is queued before this returns, on the caller's thread. Unlike run_in_process it does
// not ask judge_outcome, so a raised failure is a failed benchmark whatever the descriptor
// expects, and no execution time is recorded.
void run_benchmark(const RunnerOptions& options, std::size_t test_number,
                   const TestDescriptor& desc, ResultsQueue& results) {
  TestScope scope(options.nocapture);
  std::optional<RaisedFailure> failure;
  Bencher bencher(Bencher::Mode::Measure);
  {
    const platform::RunningMark running(desc.name.c_str());
    PlaceScope place(desc);
    failure = call_body(desc.body, bencher);
  }
  // The inner block has ended by now, so the running mark is gone and the caller's failure place
  // is back before the scope is closed.
  scope.done(failure);
  TestOutcome outcome =
      failure ? TestOutcome::failed() : TestOutcome::bench_result(bench_summary(bencher));
  std::string output = scope.output();
  results.put(
      FinishedTest{test_number, &desc, std::move(outcome), std::nullopt, std::move(output)});
}

}  // namespace

// What a worker thread runs. Shared by the thread and, while a prestarted
// worker waits, by the run loop that lets it begin.
struct WorkerJob {
  // A job leaves Pending once, for Begin or Cancel. One made with Begin never waits.
  enum Start : int { Pending, Begin, Cancel };

  // The descriptor and the queue are only pointed to, so both must outlive the worker; the time
  // options are the job's own copy.
  const TestDescriptor* desc;
  std::size_t test_number;
  bool nocapture;
  std::optional<TimeOptions> time_options;
  ResultsQueue* results;
  // A mutex and a condition variable rather than std::atomic's wait: the
  // latter loses wake-ups with the toolchain's library on Windows (a
  // prestarted worker then waits for ever).
  std::mutex mutex;
  std::condition_variable decided;
  Start start;

  void decide(Start decision) {
    {
      // Setting the value under the mutex keeps it from falling between the waiter's check and its
      // sleep, where the notification would be lost. A job has one waiting thread, so notify_one
      // reaches it.
      std::lock_guard lock(mutex);
      start = decision;
    }
    decided.notify_one();
  }
  // Waits until the test starts or is dropped; true when it starts.
  bool wait_for_start() {
    std::unique_lock lock(mutex);
    // The predicate lets a decision made before the thread got here through at once, and sends a
    // spurious wake-up back to waiting.
    decided.wait(lock, [&] { return start != Pending; });
    return start == Begin;
  }
};

namespace {

using SharedJob = std::shared_ptr<WorkerJob>;

SharedJob make_job(const RunnerOptions& options, std::size_t test_number,
                   const TestDescriptor& desc, ResultsQueue& results, WorkerJob::Start start) {
  // The mutex can be neither copied nor moved, so the job is built in place. The values follow the
  // order of the fields, with the two empty braces for the mutex and the condition variable.
  return SharedJob(new WorkerJob{
      &desc, test_number, options.nocapture, options.time_options, &results, {}, {}, start});
}

void run_worker(void* context) {
  // The context is a heap-allocated shared pointer. Its share moves into a local and the box is
  // freed, so the job lives until this function ends even if the run loop has let go of it.
  const SharedJob job = std::move(*static_cast<SharedJob*>(context));
  delete static_cast<SharedJob*>(context);
  // A cancelled worker ends here and queues no result.
  if (!job->wait_for_start())
    return;
  run_in_process(*job->desc, job->test_number, job->nocapture, job->time_options, *job->results);
}

// The worker thread, named after its test.
ThreadLaunch launch_worker(SharedJob job) {
  // This refers to the descriptor itself, not to the job pointer, so the name can still be read in
  // the call that moves the pointer away. Both run_worker and the cleanup function delete the box,
  // so only one of them may run for it.
  const TestDescriptor& desc = *job->desc;
  return launch_thread(desc.name, run_worker, new SharedJob(std::move(job)),
                       [](void* context) { delete static_cast<SharedJob*>(context); });
}

}  // namespace

// Starts from Ok and replaces it only on a mismatch with what the descriptor expects. With the
// expected substring "overflow", a failure text "add overflow" stays Ok, while "out of range"
// yields a message quoting both.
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
        // A failure that is not text has nothing to search, so its type name is shown instead.
        if (!failure->is_text) {
          outcome = TestOutcome::failed_with_message(
              "expected panic with string value,\n found non-string value: `" + failure->type_name +
              "`\n     expected substring: " + quote_text(expected.substring));
        } else if (failure->text.find(expected.substring) == std::string::npos) {
          outcome = TestOutcome::failed_with_message(
              "panic did not contain expected string\n      panic message: " +
              quote_text(failure->text) +
              "\n expected substring: " + quote_text(expected.substring));
        }
      }
      break;
  }
  // The time limit is looked at last and only for an Ok outcome, so a test that is both wrong and
  // slow keeps its own failure.
  if (outcome.kind == TestOutcome::Kind::Ok && time_options && time_options->fail_on_critical &&
      exec_time && reaches_critical(*time_options, desc, *exec_time)) {
    outcome = TestOutcome::time_limit_exceeded();
  }
  return outcome;
}

void apply_join_rule(bool worker_failed, TestOutcome& outcome) {
  // Only Ok is replaced; a result that already tells of a failure keeps its message.
  if (worker_failed && outcome.kind == TestOutcome::Kind::Ok) {
    outcome = TestOutcome::failed_with_message("panicked after reporting success");
  }
}

void run_in_process(const TestDescriptor& desc, std::size_t test_number, bool nocapture,
                    const std::optional<TimeOptions>& time_options, ResultsQueue& results) {
  TestScope scope(nocapture);
  std::optional<RaisedFailure> failure;
  std::optional<Duration> exec_time;
  {
    const platform::RunningMark running(desc.name.c_str());
    PlaceScope place(desc);
    Bencher bencher(Bencher::Mode::Once);
    // The clock is read right around the body, and only with time options, so the bencher's set-up
    // is not part of the time.
    std::optional<Clock::time_point> start;
    if (time_options)
      start = Clock::now();
    failure = call_body(desc.body, bencher);
    if (start)
      exec_time = std::chrono::duration_cast<Duration>(Clock::now() - *start);
  }
  scope.done(failure);
  TestOutcome outcome = judge_outcome(desc, failure, time_options, exec_time);
  // The buffer's lock is a plain mutex: a thread that fails while holding
  // it unwinds and releases it, so the bytes can always be taken.
  std::string output = scope.output();
  // Queued before the thread ends, so the run loop takes the result first and joins afterwards. A
  // failure raised later can reach the outcome only through apply_join_rule.
  results.put(FinishedTest{test_number, &desc, std::move(outcome), exec_time, std::move(output)});
}

PrestartedWorker::PrestartedWorker(std::shared_ptr<WorkerJob> job, ThreadHandle thread)
    : job_(std::move(job)), thread_(std::move(thread)) {}

PrestartedWorker::~PrestartedWorker() {
  // begin() moves the thread out, and then there is nothing to cancel or wait for here.
  if (!thread_.valid())
    return;
  // Must come before the join: an undecided worker waits without a deadline, and the join would
  // never return.
  job_->decide(WorkerJob::Cancel);
  thread_.join();
}

std::unique_ptr<WorkerHandle> PrestartedWorker::begin() {
  job_->decide(WorkerJob::Begin);
  return std::make_unique<WorkerThread>(std::move(thread_));
}

std::unique_ptr<PrestartedWorker> prestart_worker(const RunnerOptions& options,
                                                  bool benchmarks_only, std::size_t test_number,
                                                  const TestDescriptor& desc,
                                                  ResultsQueue& results) {
  // These are the cases start_test settles without a worker thread.
  if (benchmarks_only || desc.ignore || desc.is_benchmark())
    return nullptr;
  SharedJob job = make_job(options, test_number, desc, results, WorkerJob::Pending);
  // The launch gets its own share of the job; the one kept here is what begin() and the destructor
  // decide through.
  ThreadLaunch launch = launch_worker(job);
  if (!launch.handle.valid())
    return nullptr;
  return std::make_unique<PrestartedWorker>(std::move(job), std::move(launch.handle));
}

platform::Result<std::unique_ptr<WorkerHandle>, InternalError> start_test(
    const RunnerOptions& options, bool benchmarks_only, std::size_t test_number,
    const TestDescriptor& desc, ResultsQueue& results,
    std::unique_ptr<PrestartedWorker> prestarted) {
  using NoWorker = std::unique_ptr<WorkerHandle>;
  // Tested before the benchmark case, so an ignored benchmark is reported as ignored and not run.
  if (benchmarks_only || desc.ignore) {
    results.put(FinishedTest{test_number, &desc, TestOutcome::ignored(), std::nullopt, {}});
    return NoWorker();
  }
  if (desc.is_benchmark()) {
    run_benchmark(options, test_number, desc, results);
    return NoWorker();
  }
  if (prestarted)
    return prestarted->begin();

  // The job is already at Begin, so this worker goes straight to its test.
  ThreadLaunch launch =
      launch_worker(make_job(options, test_number, desc, results, WorkerJob::Begin));
  if (launch.handle.valid())
    return NoWorker(std::make_unique<WorkerThread>(std::move(launch.handle)));
  // With a passing shortage of threads the test runs on the caller's thread. Its result is in the
  // queue on return, and the empty handle says there is nothing to join.
  if (launch.would_block) {
    run_in_process(desc, test_number, options.nocapture, options.time_options, results);
    return NoWorker();
  }
  return InternalError("failed to spawn thread to run test: " + launch.error);
}

void install_capture_hooks() {
  install_stream_redirection();
}

}  // namespace runner
