// The run loop: opens the run's report sinks, starts the selected tests,
// takes their results as they arrive, hands every event to the sinks and
// counts each result into the run summary.
#include "runner/run/run_loop.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/report/open_reports.hpp"
#include "runner/report/sink_list.hpp"
#include "runner/run/execution.hpp"
#include "runner/run/results_queue.hpp"
#include "runner/run/schedule.hpp"
#include "runner/run/selection.hpp"
#include "runner/run/shard_status_file.hpp"
#include "runner/run/shuffle.hpp"
#include "runner/run/summary_bookkeeping.hpp"
#include "runner/run/worker_count.hpp"

namespace runner {
namespace {

using TimePoint = LoopClock::time_point;

// A started test whose result has not been taken yet.
struct RunningTest {
  std::unique_ptr<WorkerHandle> worker;  // none: ignored, or run inline
  TimePoint started;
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

void abandon(std::unique_ptr<ResultsQueue> queue, PreparedRun run, RunningTests& running) {
  if (abandoned == nullptr)
    abandoned = new Abandoned;
  abandoned->queues.push_back(std::move(queue));
  abandoned->runs.push_back(std::move(run));
  running.clear();
}

// A failure stops a run at once under fail-fast; when repeating until a
// failure, it stops the starting of tests, and the run ends once the
// running ones have finished.
enum class LoopEnd { Completed, StoppedByFailFast, StoppedByUntilFail };

// What stops a loop before its end: a report's input/output error, or an
// internal failure of the runner.
using LoopError = std::variant<IoStatus, InternalError>;
using LoopResult = platform::Result<LoopEnd, LoopError>;

platform::Err<LoopError> loop_error(LoopError error) {
  return platform::Err{std::move(error)};
}

// Runs the tests of `prepared`, whose descriptors the workers, the results
// and the summary refer to; a loop that stops early takes them over.
class RunLoop {
 public:
  RunLoop(const RunnerOptions& options, ReportSink& sink, RunSummary& summary,
          PreparedRun& prepared, std::chrono::milliseconds long_running_interval, LoopClock& clock)
      : options_(options),
        sink_(sink),
        summary_(summary),
        prepared_(prepared),
        schedule_(prepared, options.repeat),
        long_running_interval_(long_running_interval),
        clock_(clock),
        results_(std::make_unique<ResultsQueue>()),
        benchmarks_only_(!options.run_tests),
        ahead_(options, benchmarks_only_, *results_) {}

  ~RunLoop() {
    // Workers made for tests that were never started end here, having run
    // nothing; only then can their queue and descriptors go.
    ahead_.drop();
    // Only a loop that stopped early leaves tests running.
    if (!running_.empty())
      abandon(std::move(results_), std::move(prepared_), running_);
  }

  // The prepared tests, each as often as the options repeat it.
  LoopResult run_tests(std::size_t workers) {
    summary_.repeat_tallies = schedule_.empty_tallies();
    return workers == 1 ? run_serially(schedule_) : run_in_parallel(schedule_, workers);
  }

  // Without fail-fast: a benchmark's failure does not stop the list.
  LoopResult run_benchmarks(const std::vector<NumberedTest>& benchmarks) {
    for (const NumberedTest& bench : benchmarks) {
      // A benchmark runs on this thread; its result is queued before this returns.
      OneRun run = run_one(bench, false);
      if (!run)
        return loop_error(std::move(run).error());
    }
    return LoopEnd::Completed;
  }

 private:
  // Waiting workers made for the next tests of the list while the started
  // ones run, so that starting a test only has to let its thread go.
  class WorkersAhead {
   public:
    WorkersAhead(const RunnerOptions& options, bool benchmarks_only, ResultsQueue& results)
        : options_(options), benchmarks_only_(benchmarks_only), results_(results) {}

    // Makes the workers of tests[from, from + count) that have none yet.
    // Tests start in list order, so the workers made always follow `from`.
    void make(TestSchedule& tests, std::size_t from, std::size_t count) {
      if (workers_.empty())
        first_ = from;
      const std::size_t end = std::min(tests.size(), from + count);
      for (std::size_t i = first_ + workers_.size(); i < end; ++i) {
        const NumberedTest test = tests.at(i);
        workers_.push_back(
            prestart_worker(options_, benchmarks_only_, test.test_number, *test.desc, results_));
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
    const bool benchmarks_only_;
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
  void note_run_time(TimePoint::duration run_time) { make_ahead_ = run_time < kKeptBusy; }
  void make_ahead(TestSchedule& tests, std::size_t from) {
    if (make_ahead_)
      ahead_.make(tests, from, kWorkersAhead);
  }

  struct LongRunningMark {
    std::size_t test_number;
    const TestDescriptor* desc;
    TimePoint time;
  };

  // What a result ends, under fail-fast or when repeating until a failure.
  LoopEnd end_by(const FinishedTest& finished) const {
    if (!finished.outcome.is_failure())
      return LoopEnd::Completed;
    if (options_.fail_fast)
      return LoopEnd::StoppedByFailFast;
    if (options_.repeat && options_.repeat->until_fail)
      return LoopEnd::StoppedByUntilFail;
    return LoopEnd::Completed;
  }

  // Tests that will not start leave the run's total.
  void stop_starting(const TestSchedule& tests, std::size_t next) {
    drop_unstarted(summary_, tests.size() - next);
  }

  // Announces, starts and waits for one test, then handles its result. Says
  // what its outcome ends.
  using OneRun = platform::Result<LoopEnd, LoopError>;
  OneRun run_one(const NumberedTest& test, bool benchmarks_only) {
    if (IoStatus error = sink_.test_started({*test.desc}))
      return loop_error(error);
    const TimePoint started = clock_.now();
    auto worker = start_test(options_, benchmarks_only, test.test_number, *test.desc, *results_);
    if (!worker)
      return loop_error(std::move(worker).error());
    return finish_one({std::move(worker).value(), started});
  }

  // Waits for the result of the test just started, then handles it.
  OneRun finish_one(RunningTest test) {
    FinishedTest finished = results_->take();
    if (test.worker) {
      note_run_time(clock_.now() - test.started);
      apply_join_rule(test.worker->join(), finished.outcome);
    }
    const LoopEnd end = end_by(finished);
    if (IoStatus error = handle_result(finished))
      return loop_error(error);
    return end;
  }

  LoopResult run_serially(TestSchedule& tests) {
    for (std::size_t i = 0; i < tests.size(); ++i) {
      const NumberedTest test = tests.at(i);
      if (IoStatus error = sink_.test_started({*test.desc}))
        return loop_error(error);
      const TimePoint started = clock_.now();
      auto worker = start_test(options_, benchmarks_only_, test.test_number, *test.desc, *results_,
                               ahead_.take(i));
      if (!worker)
        return loop_error(std::move(worker).error());
      make_ahead(tests, i + 1);
      OneRun run = finish_one({std::move(worker).value(), started});
      if (!run)
        return loop_error(std::move(run).error());
      if (run.value() == LoopEnd::StoppedByUntilFail)
        stop_starting(tests, i + 1);
      if (run.value() != LoopEnd::Completed)
        return run.value();
    }
    return LoopEnd::Completed;
  }

  LoopResult run_in_parallel(TestSchedule& tests, std::size_t workers) {
    std::deque<LongRunningMark> marks;
    std::size_t next = 0;
    LoopEnd end = LoopEnd::Completed;
    const auto starting = [&] { return end == LoopEnd::Completed && next < tests.size(); };
    while (starting() || !running_.empty()) {
      for (; running_.size() < workers && starting(); ++next) {
        if (Started started = start_running(tests.at(next), ahead_.take(next), marks); !started)
          return loop_error(std::move(started).error());
      }
      if (end == LoopEnd::Completed)
        make_ahead(tests, next);

      auto taken = take_next_result(marks);
      if (!taken)
        return loop_error(std::move(taken).error());
      FinishedTest& finished = taken.value();
      settle(finished);
      const LoopEnd this_end = end_by(finished);
      if (IoStatus error = handle_result(finished))
        return loop_error(error);
      if (this_end == LoopEnd::StoppedByFailFast)
        return this_end;
      if (this_end == LoopEnd::StoppedByUntilFail && end == LoopEnd::Completed) {
        end = this_end;
        stop_starting(tests, next);
        ahead_.drop();
      }
    }
    return end;
  }

  // Announces and starts one test of a parallel run, which then counts as
  // running (an ignored test, or one run inline, too: until its result is
  // taken), with its long-running mark.
  using Started = platform::Result<void, LoopError>;
  Started start_running(const NumberedTest& test, std::unique_ptr<PrestartedWorker> prestarted,
                        std::deque<LongRunningMark>& marks) {
    const TimePoint started = clock_.now();
    if (IoStatus error = sink_.test_started({*test.desc}))
      return loop_error(error);
    auto worker = start_test(options_, benchmarks_only_, test.test_number, *test.desc, *results_,
                             std::move(prestarted));
    if (!worker)
      return loop_error(std::move(worker).error());
    running_[test.test_number] = {std::move(worker).value(), started};
    marks.push_back({test.test_number, test.desc, started + long_running_interval_});
    return {};
  }

  // Waits for the next result, telling the reports of each running test
  // whose mark passes meanwhile.
  platform::Result<FinishedTest, LoopError> take_next_result(std::deque<LongRunningMark>& marks) {
    for (;;) {
      if (marks.empty())
        return results_->take();
      std::optional<FinishedTest> finished = clock_.take_until(*results_, marks.front().time);
      // Marks are looked at before the result leaves the running set, so a
      // result that arrives after its own mark is reported long-running first.
      const TimePoint now = clock_.now();
      while (!marks.empty() && marks.front().time <= now) {
        const LongRunningMark due = marks.front();
        marks.pop_front();
        if (running_.count(due.test_number) == 0)
          continue;
        if (IoStatus error = sink_.test_running_long({*due.desc, long_running_interval_}))
          return loop_error(error);
      }
      if (finished)
        return std::move(*finished);
    }
  }

  // The finished test leaves the running set; its worker is joined.
  void settle(FinishedTest& finished) {
    auto entry = running_.find(finished.test_number);
    if (entry == running_.end())
      return;
    const RunningTest test = std::move(entry->second);
    running_.erase(entry);
    if (test.worker) {
      note_run_time(clock_.now() - test.started);
      apply_join_rule(test.worker->join(), finished.outcome);
    }
  }

  IoStatus handle_result(const FinishedTest& finished) {
    if (IoStatus error = sink_.test_finished(
            {*finished.desc, finished.outcome, finished.exec_time, finished.output})) {
      return error;
    }
    count_finished(summary_, schedule_, finished);
    return {};
  }

  const RunnerOptions& options_;
  ReportSink& sink_;
  RunSummary& summary_;
  PreparedRun& prepared_;
  TestSchedule schedule_;
  const std::chrono::milliseconds long_running_interval_;
  LoopClock& clock_;
  std::unique_ptr<ResultsQueue> results_;
  const bool benchmarks_only_;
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

// The tests, then (with --bench, unless fail-fast stopped the tests) the
// benchmarks.
LoopResult run_tests_and_benchmarks(RunLoop& loop, const RunnerOptions& options,
                                    const PreparedRun& prepared, std::size_t workers) {
  LoopResult tests_done = loop.run_tests(workers);
  if (!tests_done || !options.bench_benchmarks || tests_done.value() != LoopEnd::Completed)
    return tests_done;
  return loop.run_benchmarks(prepared.benchmarks);
}

RunOutcome verdict_of(const LoopError& error) {
  if (const auto* io = std::get_if<IoStatus>(&error))
    return RunVerdict{*io, false};
  return std::get<InternalError>(error);
}

}  // namespace

bool workers_abandoned() {
  return abandoned != nullptr;
}

RunOutcome run_and_report_with(const RunnerOptions& options, const Settings& settings,
                               std::vector<TestDescriptor> tests, const RunReportMaker& make_report,
                               std::chrono::milliseconds long_running_interval, LoopClock& clock) {
  const std::size_t max_name_len = widest_benchmark_name(tests);
  const auto workers = worker_count(options, settings);
  if (!workers)
    return workers.error();
  const auto shard = shard_of_run(settings);
  if (!shard)
    return shard.error();
  auto sinks = open_run_sinks(options, make_report(max_name_len, workers.value() > 1), max_name_len,
                              workers.value() > 1);
  if (!sinks)
    return RunVerdict{sinks.error(), false};
  const TimePoint run_start = clock.now();

  PreparedRun prepared = prepare_run(options, std::move(tests), shard.value());
  const auto seed = seed_in_force(options);
  if (!seed)
    return seed.error();
  RunSummary summary = summary_before_run(options, prepared);
  if (IoStatus error = sinks.value().run_started({summary.total, seed.value()}))
    return RunVerdict{error, false};
  if (seed.value())
    shuffle_numbered(*seed.value(), prepared.tests);

  RunLoop loop(options, sinks.value(), summary, prepared, long_running_interval, clock);
  const LoopResult done = run_tests_and_benchmarks(loop, options, prepared, workers.value());
  if (!done)
    return verdict_of(done.error());
  summary.exec_time = std::chrono::duration_cast<Duration>(clock.now() - run_start);

  if (auto counted = check_counts(options, summary); !counted)
    return counted.error();
  return sinks.value().run_finished({summary});
}

RunOutcome run_and_report(const RunnerOptions& options, const Settings& settings,
                          std::vector<TestDescriptor> tests,
                          std::chrono::milliseconds long_running_interval) {
  SteadyLoopClock clock;
  return run_and_report_with(
      options, settings, std::move(tests),
      [&](std::size_t max_name_len, bool is_multithreaded) {
        return make_console_run_report(options, settings, max_name_len, is_multithreaded);
      },
      long_running_interval, clock);
}

}  // namespace runner
