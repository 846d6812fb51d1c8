// The run summary's counts, tallies and metrics, kept as results arrive.
#include "runner/run/summary_bookkeeping.hpp"

#include <string>

namespace runner {
namespace {

// Sets the expected total before a run, then adds each finished test to one of four counts:
// passed, failed, ignored or measured. The total comes first, every result then passes through
// count_finished, and tests that will never start are taken off the total before the final check
// compares the two sides. All state lives in the caller's RunSummary.
void count_outcome(RunSummary& summary, const FinishedTest& finished) {
  switch (finished.outcome.kind) {
    case TestOutcome::Kind::Ok:
      ++summary.passed;
      break;
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
    case TestOutcome::Kind::TimeLimitExceeded:
      ++summary.failed;
      break;
    case TestOutcome::Kind::Ignored:
      ++summary.ignored;
      break;
    case TestOutcome::Kind::Bench:
      ++summary.measured;
      // Keyed by name: a later result under the same name replaces these figures, though measured
      // still grows.
      summary.metrics[finished.desc->name] = {finished.outcome.bench.median,
                                              finished.outcome.bench.spread()};
      break;
  }
}

void tally_repeat(RunSummary& summary, const TestSchedule& schedule, const FinishedTest& finished) {
  const auto instance = schedule.instance_of(finished.test_number);
  // Without an instance there is no tally to keep; the outcome itself is already counted.
  if (!instance)
    return;
  RepeatTally& tally = summary.repeat_tallies[instance->test];
  ++tally.runs;
  if (!finished.outcome.is_failure())
    return;
  ++tally.failures;
  // 0 means no failure so far. Keeping the minimum makes arrival order irrelevant: failures of run
  // 3, then run 2, leave 2.
  if (tally.first_failed_run == 0 || instance->run < tally.first_failed_run)
    tally.first_failed_run = instance->run;
}

}  // namespace

RunSummary summary_before_run(const RunnerOptions& options, const PreparedRun& prepared) {
  RunSummary summary;
  summary.filtered_out = prepared.filtered_out;
  const std::size_t runs_each = options.repeat ? options.repeat->count : 1;
  // Three tests repeated 4 times plus 2 benchmarks give 14.
  summary.total = prepared.tests.size() * runs_each + prepared.benchmarks.size();
  return summary;
}

void count_finished(RunSummary& summary, const TestSchedule& schedule,
                    const FinishedTest& finished) {
  count_outcome(summary, finished);
  tally_repeat(summary, schedule, finished);
}

void drop_unstarted(RunSummary& summary, std::size_t unstarted) {
  summary.total -= unstarted;
}

platform::Result<void, InternalError> check_counts(const RunnerOptions& options,
                                                   const RunSummary& summary) {
  // Fail-fast can end a run with selected tests uncounted, so a mismatch is no error there.
  if (options.fail_fast || summary.invariant_holds())
    return {};
  return InternalError("the run's counts do not add up: " + std::to_string(summary.passed) +
                       " passed + " + std::to_string(summary.failed) + " failed + " +
                       std::to_string(summary.ignored) + " ignored + " +
                       std::to_string(summary.measured) +
                       " measured != " + std::to_string(summary.total) + " selected");
}

}  // namespace runner
