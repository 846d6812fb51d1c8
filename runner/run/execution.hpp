// Running one test: ignored results, benchmarks on the caller's thread,
// and a named worker thread with output capture for everything else.
#pragma once

#include <memory>
#include <optional>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/quoting.hpp"
#include "runner/records.hpp"
#include "runner/run/results_queue.hpp"
#include "runner/run_options.hpp"
#include "runner/runner.hpp"
#include "runner/test_failure.hpp"

namespace runner {

// The worker thread of a started test.
class WorkerHandle {
 public:
  virtual ~WorkerHandle() = default;
  // Waits for the thread to end; true when it ended by a raised failure
  // (after it had handed in its result).
  virtual bool join() = 0;
};

struct WorkerJob;

// The worker thread of a test, made before the test starts: it exists
// already, named after the test and with its stack, and waits. Starting the
// test only lets it go, so creating a thread no longer lies between one
// test's end and the next one's start. A worker dropped before its test
// starts ends without running anything; dropping it waits for that end.
class PrestartedWorker {
 public:
  PrestartedWorker(std::shared_ptr<WorkerJob> job, ThreadHandle thread);
  ~PrestartedWorker();
  PrestartedWorker(const PrestartedWorker&) = delete;
  PrestartedWorker& operator=(const PrestartedWorker&) = delete;

  // Lets the thread begin its test's body; the handle of the running worker.
  std::unique_ptr<WorkerHandle> begin();

 private:
  std::shared_ptr<WorkerJob> job_;
  ThreadHandle thread_;
};

// Makes the waiting worker of a test that will be started with the same
// arguments. None when the test runs without a thread of its own (ignored,
// benchmark) or when no thread can be made now: its start then makes the
// thread itself, and reports a failure to do so as it always does.
std::unique_ptr<PrestartedWorker> prestart_worker(const RunnerOptions& options,
                                                  bool benchmarks_only, std::size_t test_number,
                                                  const TestDescriptor& desc,
                                                  ResultsQueue& results);

// Starts one test. Exactly one FinishedTest for it is put into `results`,
// either before this returns (ignored, benchmark, run inline) or later from
// the returned worker (none: no worker). `desc` must outlive the test's
// worker, since the worker and its result refer to it. `prestarted`, when
// given, is the test's own waiting worker (from prestart_worker), which
// then runs it. A thread that cannot be made for a reason other than a
// passing shortage is the error; the test then has no result.
// `benchmarks_only`: the run runs benchmarks only (--bench without --test),
// so the test does not run and is reported as ignored.
platform::Result<std::unique_ptr<WorkerHandle>, InternalError> start_test(
    const RunnerOptions& options, bool benchmarks_only, std::size_t test_number,
    const TestDescriptor& desc, ResultsQueue& results,
    std::unique_ptr<PrestartedWorker> prestarted = nullptr);

// The worker's body.
void run_in_process(const TestDescriptor& desc, std::size_t test_number, bool nocapture,
                    const std::optional<TimeOptions>& time_options, ResultsQueue& results);

TestOutcome judge_outcome(const TestDescriptor& desc, const std::optional<RaisedFailure>& failure,
                          const std::optional<TimeOptions>& time_options,
                          std::optional<Duration> exec_time);

// The join rule: an Ok result of a worker that then failed becomes
// FailedWithMessage("panicked after reporting success").
void apply_join_rule(bool worker_failed, TestOutcome& outcome);

// Process-wide hooks installed by the run unless capture is off: the
// standard streams write to the running test's capture. (The failure report
// wrapper is the run's own, with capture on or off.)
void install_capture_hooks();

}  // namespace runner
