// The books the run loop keeps in the run summary: what the run will run,
// each finished test counted in as its result is taken, and the check that
// the counts add up at the end.
#pragma once

#include <cstddef>

#include "platform/result.hpp"
#include "runner/internal_error.hpp"
#include "runner/records.hpp"
#include "runner/run/schedule.hpp"
#include "runner/run/selection.hpp"
#include "runner/run_options.hpp"

namespace runner {

// The summary of a run before any test starts: every prepared test as often
// as the options repeat it, every benchmark once, and the entries left out.
RunSummary summary_before_run(const RunnerOptions& options, const PreparedRun& prepared);

// Counts a finished test in by its outcome (a benchmark with its figures);
// a finished instance of a repeated test also counts as one run of that
// test in its tally.
void count_finished(RunSummary& summary, const TestSchedule& schedule,
                    const FinishedTest& finished);

// Tests that will not start leave the run's total: the counts of a run
// stopped by an until-fail repetition still add up.
void drop_unstarted(RunSummary& summary, std::size_t unstarted);

// Without fail-fast every selected entry is counted once; counts that do
// not add up are the runner's own failure.
platform::Result<void, InternalError> check_counts(const RunnerOptions& options,
                                                   const RunSummary& summary);

}  // namespace runner
