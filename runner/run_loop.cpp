// The run loop: starts the selected tests, takes their results as they
// arrive, keeps the run summary and the log file, and ends the process.
#include "runner/run_loop.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "platform/crash_report.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "runner/execution.hpp"
#include "runner/failure.hpp"
#include "runner/log_file.hpp"
#include "runner/report/report.hpp"
#include "runner/results_queue.hpp"
#include "runner/selection.hpp"

namespace runner {
namespace {

using Clock = ResultsQueue::Clock;

// A started test whose result has not been taken yet.
struct RunningTest {
  std::unique_ptr<WorkerHandle> worker;  // none: ignored, or run inline
  Clock::time_point started;
};
using RunningTests = std::map<std::size_t, RunningTest>;  // by test_number

// Workers still running when the loop stops early (fail-fast, or an error)
// are never joined, and they may still hand in their results. Their queue
// and the descriptors they run are therefore kept alive, and never
// destroyed, until the process ends; the entry then ends the process
// without running static destructors under their feet. Their handles are
// dropped, which lets the threads go.
struct Abandoned {
  std::vector<std::unique_ptr<ResultsQueue>> queues;
  std::vector<PreparedRun> runs;
};
Abandoned* abandoned = nullptr;  // reachable for leak checkers; never freed

bool workers_abandoned() {
  return abandoned != nullptr;
}

void abandon(std::unique_ptr<ResultsQueue> queue, PreparedRun run, RunningTests& running) {
  if (abandoned == nullptr)
    abandoned = new Abandoned;
  abandoned->queues.push_back(std::move(queue));
  abandoned->runs.push_back(std::move(run));
  running.clear();
}

enum class LoopEnd { Completed, StoppedByFailFast };

struct LoopResult {
  IoStatus error;
  LoopEnd end = LoopEnd::Completed;
};

// Runs the tests of `prepared`, whose descriptors the workers, the results
// and the summary refer to; a loop that stops early takes them over.
class RunLoop {
 public:
  RunLoop(const RunnerOptions& options, ReportSink& sink, RunSummary& summary,
          PreparedRun& prepared, std::chrono::milliseconds long_running_interval)
      : options_(options),
        sink_(sink),
        summary_(summary),
        prepared_(prepared),
        long_running_interval_(long_running_interval),
        results_(std::make_unique<ResultsQueue>()),
        force_ignore_(!options.run_tests),
        ahead_(options, force_ignore_, *results_) {}

  ~RunLoop() {
    // Workers made for tests that were never started end here, having run
    // nothing; only then can their queue and descriptors go.
    ahead_.drop();
    // Only a loop that stopped early leaves tests running.
    if (!running_.empty())
      abandon(std::move(results_), std::move(prepared_), running_);
  }

  LoopResult run_tests(const std::vector<NumberedTest>& tests, std::size_t workers) {
    return workers == 1 ? run_serially(tests) : run_in_parallel(tests, workers);
  }

  // Without fail-fast: a benchmark's failure does not stop the list.
  IoStatus run_benchmarks(const std::vector<NumberedTest>& benchmarks) {
    for (const NumberedTest& bench : benchmarks) {
      // A benchmark runs on this thread; its result is queued before this returns.
      if (IoStatus error = run_one(bench, false).error)
        return error;
    }
    return {};
  }

 private:
  // Waiting workers made for the next tests of the list while the started
  // ones run, so that starting a test only has to let its thread go.
  class WorkersAhead {
   public:
    WorkersAhead(const RunnerOptions& options, bool force_ignore, ResultsQueue& results)
        : options_(options), force_ignore_(force_ignore), results_(results) {}

    // Makes the workers of tests[from, from + count) that have none yet.
    // Tests start in list order, so the workers made always follow `from`.
    void make(const std::vector<NumberedTest>& tests, std::size_t from, std::size_t count) {
      if (workers_.empty())
        first_ = from;
      const std::size_t end = std::min(tests.size(), from + count);
      for (std::size_t i = first_ + workers_.size(); i < end; ++i) {
        workers_.push_back(prestart_worker(options_, force_ignore_, tests[i].test_number,
                                           *tests[i].desc, results_));
      }
    }

    // The worker made for tests[index], if any.
    std::unique_ptr<PrestartedWorker> take(std::size_t index) {
      if (workers_.empty() || first_ != index)
        return nullptr;
      std::unique_ptr<PrestartedWorker> worker = std::move(workers_.front());
      workers_.pop_front();
      ++first_;
      return worker;
    }

    // Ends the workers of tests that will not start.
    void drop() { workers_.clear(); }

   private:
    const RunnerOptions& options_;
    const bool force_ignore_;
    ResultsQueue& results_;
    std::deque<std::unique_ptr<PrestartedWorker>> workers_;  // for tests[first_, ...)
    std::size_t first_ = 0;
  };

  // How many tests ahead a worker is made.
  static constexpr std::size_t kWorkersAhead = 1;
  // A test that runs this long keeps its processor busy.
  static constexpr std::chrono::microseconds kKeptBusy{500};

  // Workers are made ahead only while the tests are short. Then the thread
  // start is what lies between one test and the next, and a processor has
  // spare time to make the next thread in. Tests that keep the processors
  // busy leave no such time: a thread made ahead takes it from them, and
  // when it is woken the system may queue it behind a running test, while
  // a thread made at the start uses the moment its processor is free anyway
  // and goes to an idle processor.
  void note_run_time(Clock::duration run_time) { make_ahead_ = run_time < kKeptBusy; }
  void make_ahead(const std::vector<NumberedTest>& tests, std::size_t from) {
    if (make_ahead_)
      ahead_.make(tests, from, kWorkersAhead);
  }

  struct LongRunningMark {
    std::size_t test_number;
    const TestDescriptor* desc;
    Clock::time_point time;
  };

  bool stops_run(const FinishedTest& finished) const {
    return options_.fail_fast && finished.outcome.is_failure();
  }

  // Announces, starts and waits for one test, then handles its result. Says
  // whether its outcome, under fail-fast, stops the run.
  struct OneRun {
    IoStatus error;
    bool stops_run = false;
  };
  OneRun run_one(const NumberedTest& test, bool force_ignore) {
    if (IoStatus error = sink_.test_started(*test.desc))
      return {error};
    const Clock::time_point started = Clock::now();
    return finish_one(
        {start_test(options_, force_ignore, test.test_number, *test.desc, *results_), started});
  }

  // Waits for the result of the test just started, then handles it.
  OneRun finish_one(RunningTest test) {
    FinishedTest finished = results_->take();
    if (test.worker) {
      note_run_time(Clock::now() - test.started);
      apply_join_rule(test.worker->join(), finished.outcome);
    }
    const bool stop = stops_run(finished);
    return {handle_result(finished), stop};
  }

  LoopResult run_serially(const std::vector<NumberedTest>& tests) {
    for (std::size_t i = 0; i < tests.size(); ++i) {
      const NumberedTest& test = tests[i];
      if (IoStatus error = sink_.test_started(*test.desc))
        return {error};
      const Clock::time_point started = Clock::now();
      auto worker = start_test(options_, force_ignore_, test.test_number, *test.desc, *results_,
                               ahead_.take(i));
      make_ahead(tests, i + 1);
      const OneRun run = finish_one({std::move(worker), started});
      if (run.error)
        return {run.error};
      if (run.stops_run)
        return {{}, LoopEnd::StoppedByFailFast};
    }
    return {};
  }

  LoopResult run_in_parallel(const std::vector<NumberedTest>& tests, std::size_t workers) {
    std::deque<LongRunningMark> marks;
    std::size_t next = 0;
    while (next < tests.size() || !running_.empty()) {
      while (running_.size() < workers && next < tests.size()) {
        const NumberedTest& test = tests[next];
        const Clock::time_point started = Clock::now();
        if (IoStatus error = sink_.test_started(*test.desc))
          return {error};
        // An ignored test, or one run inline, has no worker but counts as
        // running until its result is taken.
        running_[test.test_number] = {start_test(options_, force_ignore_, test.test_number,
                                                 *test.desc, *results_, ahead_.take(next)),
                                      started};
        marks.push_back({test.test_number, test.desc, started + long_running_interval_});
        ++next;
      }
      make_ahead(tests, next);

      std::optional<FinishedTest> finished;
      while (!finished) {
        if (marks.empty()) {
          finished = results_->take();
          break;
        }
        finished = results_->take_until(marks.front().time);
        // Marks are looked at before the result leaves the running set, so a
        // result that arrives after its own mark is reported long-running first.
        const Clock::time_point now = Clock::now();
        while (!marks.empty() && marks.front().time <= now) {
          const LongRunningMark due = marks.front();
          marks.pop_front();
          if (running_.count(due.test_number) == 0)
            continue;
          if (IoStatus error = sink_.test_running_long(*due.desc))
            return {error};
        }
      }

      auto entry = running_.find(finished->test_number);
      if (entry != running_.end()) {
        const RunningTest test = std::move(entry->second);
        running_.erase(entry);
        if (test.worker) {
          note_run_time(Clock::now() - test.started);
          apply_join_rule(test.worker->join(), finished->outcome);
        }
      }
      const bool stop = stops_run(*finished);
      if (IoStatus error = handle_result(*finished))
        return {error};
      if (stop)
        return {{}, LoopEnd::StoppedByFailFast};
    }
    return {};
  }

  IoStatus handle_result(FinishedTest& finished) {
    if (summary_.log_file) {
      const std::string line =
          finished_test_log_line(*finished.desc, finished.outcome, finished.exec_time);
      if (IoStatus error = append_log_line(*summary_.log_file, line))
        return error;
    }
    if (IoStatus error = sink_.test_finished(*finished.desc, finished.outcome, finished.exec_time,
                                             finished.output, summary_)) {
      return error;
    }
    count(finished);
    return {};
  }

  void count(FinishedTest& finished) {
    auto entry = [&] { return std::make_pair(finished.desc, std::move(finished.output)); };
    switch (finished.outcome.kind) {
      case TestOutcome::Kind::Ok:
        ++summary_.passed;
        summary_.successes.push_back(entry());
        break;
      case TestOutcome::Kind::Failed:
        ++summary_.failed;
        summary_.failures.push_back(entry());
        break;
      case TestOutcome::Kind::FailedWithMessage:
        ++summary_.failed;
        finished.output += "note: " + finished.outcome.message;
        summary_.failures.push_back(entry());
        break;
      case TestOutcome::Kind::Ignored:
        ++summary_.ignored;
        summary_.ignored_tests.push_back(entry());
        break;
      case TestOutcome::Kind::Bench:
        ++summary_.measured;
        summary_.metrics[finished.desc->name] = {finished.outcome.bench.median,
                                                 finished.outcome.bench.spread()};
        break;
      case TestOutcome::Kind::TimeLimitExceeded:
        ++summary_.failed;
        summary_.time_failures.push_back(entry());
        break;
    }
  }

  const RunnerOptions& options_;
  ReportSink& sink_;
  RunSummary& summary_;
  PreparedRun& prepared_;
  const std::chrono::milliseconds long_running_interval_;
  std::unique_ptr<ResultsQueue> results_;
  const bool force_ignore_;
  WorkersAhead ahead_;
  bool make_ahead_ = true;
  RunningTests running_;
};

std::size_t widest_benchmark_name(const std::vector<TestDescriptor>& tests) {
  std::size_t widest = 0;
  for (const auto& desc : tests) {
    if (desc.is_benchmark())
      widest = std::max(widest, desc.name.size());
  }
  return widest;
}

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers left running must not see the statics they use torn down.
  if (workers_abandoned())
    std::_Exit(status);
  std::exit(status);
}

[[noreturn]] void end_with_io_error(const IoStatus& error) {
  const std::string message =
      "error: io error when listing tests: " + describe_io_error(error) + "\n";
  std::fputs(message.c_str(), stderr);
  end_process(101);
}

}  // namespace

RunVerdict run_console_with(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                            const RunReportMaker& make_report,
                            std::chrono::milliseconds long_running_interval) {
  const std::size_t max_name_len = widest_benchmark_name(tests);
  std::size_t workers = worker_count(options);
  const std::unique_ptr<ReportSink> sink = make_report(max_name_len, workers > 1);

  RunSummary summary;
  summary.show_output = options.show_output;
  if (options.logfile) {
    if (IoStatus error = open_log_file(*options.logfile, summary.log_file))
      return {error, false};
  }
  const Clock::time_point run_start = Clock::now();

  PreparedRun prepared = prepare_run(options, std::move(tests));
  summary.filtered_out = prepared.filtered_out;
  const std::optional<std::uint64_t> seed = seed_in_force(options);
  summary.total = prepared.tests.size() + prepared.benchmarks.size();
  if (IoStatus error = sink->run_started(summary.total, seed))
    return {error, false};

  // Worked out again, as when the run started; the answer is the same.
  workers = worker_count(options);
  if (seed)
    shuffle_numbered(*seed, prepared.tests);

  RunLoop loop(options, *sink, summary, prepared, long_running_interval);
  const LoopResult tests_done = loop.run_tests(prepared.tests, workers);
  if (tests_done.error)
    return {tests_done.error, false};
  if (options.bench_benchmarks && tests_done.end == LoopEnd::Completed) {
    if (IoStatus error = loop.run_benchmarks(prepared.benchmarks))
      return {error, false};
  }
  summary.exec_time = std::chrono::duration_cast<Duration>(Clock::now() - run_start);

  if (!options.fail_fast && !summary.invariant_holds()) {
    internal_failure("the run's counts do not add up: " + std::to_string(summary.passed) +
                     " passed + " + std::to_string(summary.failed) + " failed + " +
                     std::to_string(summary.ignored) + " ignored + " +
                     std::to_string(summary.measured) +
                     " measured != " + std::to_string(summary.total) + " selected");
  }
  return sink->run_finished(summary);
}

RunVerdict run_console(const RunnerOptions& options, std::vector<TestDescriptor> tests,
                       std::chrono::milliseconds long_running_interval) {
  return run_console_with(
      options, std::move(tests),
      [&options](std::size_t max_name_len, bool is_multithreaded) {
        return make_run_report(options, max_name_len, is_multithreaded);
      },
      long_running_interval);
}

void run_static_tests(std::vector<TestDescriptor> tests, int argc, char** argv) {
  // Standard descriptors open, and a closed output pipe reported as an
  // input/output error rather than ending the process silently.
  platform::prepare_process_environment();
  name_main_thread();
  const std::vector<std::string> arguments = platform::process_arguments(argc, argv);

  ParseResult parsed = parse_command_line(arguments);
  if (std::holds_alternative<HelpShown>(parsed))
    end_process(0);
  if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
    const std::string message = "error: " + error->message + "\n";
    std::fputs(message.c_str(), stderr);
    end_process(101);
  }
  const RunnerOptions& options = std::get<RunnerOptions>(parsed);

  if (options.list) {
    if (IoStatus error = list_tests(options, tests))
      end_with_io_error(error);
    end_process(0);
  }

  if (!options.nocapture)
    install_capture_hooks();
  // A test that takes the process down is named on the way out.
  platform::install_crash_reporter();
  const RunVerdict verdict = run_console(options, std::move(tests));
  if (!options.nocapture)
    remove_failure_report_wrapper();

  if (verdict.error)
    end_with_io_error(verdict.error);
  end_process(verdict.succeeded ? 0 : 101);
}

}  // namespace runner
