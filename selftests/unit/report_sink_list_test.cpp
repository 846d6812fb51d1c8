// A list of sinks hands each event to every sink in order and stops at the
// first input/output error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report_fixtures.hpp"
#include "runner/report/sink_list.hpp"

namespace {

using runner::IoStatus;

// Notes "NAME EVENT" in a shared log; fails the event named in `fail_at`.
class NotingSink : public runner::ReportSink, public runner::ListingSink {
 public:
  // The log is held by reference, so it must outlive the sink, and sinks given the same vector
  // show the order of calls across sinks. The default `fail_at` is empty and matches none of the
  // event texts below, so such a sink succeeds at each event.
  NotingSink(std::string name, std::vector<std::string>& log, std::string fail_at = {},
             bool succeeds = true)
      : name_(std::move(name)), log_(log), fail_at_(std::move(fail_at)), succeeds_(succeeds) {}

  IoStatus run_started(const runner::RunStarted&) override { return note("run_started"); }
  IoStatus test_started(const runner::TestStarted& e) override {
    return note("started " + e.desc.name);
  }
  IoStatus test_running_long(const runner::TestRunningLong& e) override {
    return note("long " + e.desc.name);
  }
  IoStatus test_finished(const runner::TestFinished& e) override {
    return note("finished " + e.desc.name);
  }
  // The two halves of the verdict are independent: a sink can report no error and still say that
  // the run did not succeed, which the second RunSinks test relies on.
  runner::RunVerdict run_finished(const runner::RunFinished&) override {
    return {note("run_finished"), succeeds_};
  }
  IoStatus discovery_started(const runner::DiscoveryStarted&) override {
    return note("discovery_started");
  }
  IoStatus test_discovered(const runner::TestDiscovered& e) override {
    return note("discovered " + e.desc.name);
  }
  IoStatus discovery_finished(const runner::DiscoveryFinished&) override {
    return note("discovery_finished");
  }

 private:
  // The event is logged before the failure check, so a sink that fails still leaves its entry. The
  // comparison uses the event text without the sink's name: sink "a" with `fail_at` "started t"
  // logs "a started t" and then returns broken_pipe.
  IoStatus note(const std::string& event) {
    log_.push_back(name_ + " " + event);
    if (event == fail_at_)
      return std::make_error_code(std::errc::broken_pipe);
    return {};
  }
  std::string name_;
  std::vector<std::string>& log_;
  std::string fail_at_;
  bool succeeds_;
};

// Both sinks write to one log, so the expected list fixes the nesting of the two loops: "a" and
// then "b" hear an event before the next event goes out. Two separate logs could not show that.
TEST(RunSinks, EveryEventReachesEverySinkInOrder) {
  std::vector<std::string> log;
  runner::RunSinks sinks;
  sinks.add(std::make_unique<NotingSink>("a", log));
  sinks.add(std::make_unique<NotingSink>("b", log));
  const runner::TestDescriptor t = report_test::test_named("t");
  const runner::TestOutcome ok = runner::TestOutcome::ok();
  const std::string output;
  const runner::RunSummary summary;
  EXPECT_FALSE(sinks.run_started({1, std::nullopt}));
  EXPECT_FALSE(sinks.test_started({t}));
  EXPECT_FALSE(sinks.test_running_long({t, std::chrono::seconds(60)}));
  EXPECT_FALSE(sinks.test_finished({t, ok, std::nullopt, output}));
  const runner::RunVerdict verdict = sinks.run_finished({summary});
  EXPECT_FALSE(verdict.error);
  EXPECT_TRUE(verdict.succeeded);
  EXPECT_EQ(log, (std::vector<std::string>{"a run_started", "b run_started", "a started t",
                                           "b started t", "a long t", "b long t", "a finished t",
                                           "b finished t", "a run_finished", "b run_finished"}));
}

// Sink "a" both fails at "started t" and gives a failed verdict, while "b" succeeds at everything.
// Being added first, "a" keeps the event from reaching "b".
TEST(RunSinks, TheFirstErrorStopsTheEventAndAnyFailedVerdictCounts) {
  std::vector<std::string> log;
  runner::RunSinks sinks;
  sinks.add(std::make_unique<NotingSink>("a", log, "started t", false));
  sinks.add(std::make_unique<NotingSink>("b", log));
  const runner::TestDescriptor t = report_test::test_named("t");
  EXPECT_EQ(sinks.test_started({t}), std::make_error_code(std::errc::broken_pipe));
  EXPECT_EQ(log, std::vector<std::string>{"a started t"});
  const runner::RunSummary summary;
  // The earlier error is not remembered: "a" fails only at "started t", so this event returns no
  // error. The verdict is still a failure, because the success reported by "b" does not outweigh
  // the `succeeds` value of false in "a".
  const runner::RunVerdict verdict = sinks.run_finished({summary});
  EXPECT_FALSE(verdict.error);
  EXPECT_FALSE(verdict.succeeded);
}

TEST(ListingSinks, BorrowedAndOwnedSinksHearEachEventInOrder) {
  std::vector<std::string> log;
  // Added by reference below, so the list does not own it. It is declared before the list and is
  // therefore destroyed after it.
  NotingSink borrowed("a", log);
  runner::ListingSinks sinks;
  sinks.add(borrowed);
  // The failing sink comes last here, so "a" has already heard "discovered u" when the error
  // arises, and the log holds that event for both.
  sinks.add(std::make_unique<NotingSink>("b", log, "discovered u"));
  const runner::TestDescriptor t = report_test::test_named("t");
  const runner::TestDescriptor u = report_test::test_named("u");
  const runner::DiscoveryCounts counts;
  EXPECT_FALSE(sinks.discovery_started({}));
  EXPECT_FALSE(sinks.test_discovered({t, "test"}));
  EXPECT_EQ(sinks.test_discovered({u, "test"}), std::make_error_code(std::errc::broken_pipe));
  // An error ends only the event it happened in; the next event again goes to both sinks.
  EXPECT_FALSE(sinks.discovery_finished({counts}));
  EXPECT_EQ(
      log, (std::vector<std::string>{"a discovery_started", "b discovery_started", "a discovered t",
                                     "b discovered t", "a discovered u", "b discovered u",
                                     "a discovery_finished", "b discovery_finished"}));
}

// A format that overrides nothing: every event succeeds and writes nothing,
// and the run's verdict follows the summary's failed count.
TEST(SinkBases, EventsAFormatDoesNotHandleDoNothingAndTheVerdictFollowsTheSummary) {
  // An object of this type can be created only if the two bases leave no pure virtual method
  // behind, so compiling the test already checks part of the contract.
  struct Nothing : runner::ReportSinkBase, runner::ListingSinkBase {};
  Nothing sink;
  const runner::TestDescriptor t = report_test::test_named("t");
  // A failed outcome is passed to test_finished on purpose. The same sink later reports success
  // for a summary with zero failures, which shows that it keeps no tally of its own.
  const runner::TestOutcome failed = runner::TestOutcome::failed();
  const std::string output = "out";
  EXPECT_FALSE(sink.run_started({1, std::nullopt}));
  EXPECT_FALSE(sink.test_started({t}));
  EXPECT_FALSE(sink.test_running_long({t, std::chrono::seconds(60)}));
  EXPECT_FALSE(sink.test_finished({t, failed, std::nullopt, output}));
  EXPECT_FALSE(sink.discovery_started({}));
  EXPECT_FALSE(sink.test_discovered({t, "test"}));
  EXPECT_FALSE(sink.discovery_finished({runner::DiscoveryCounts{}}));
  // Zero gives a successful verdict, one and three give a failed one; the other summary fields
  // keep their defaults.
  for (const std::size_t failed_count : {0u, 1u, 3u}) {
    runner::RunSummary summary;
    summary.failed = failed_count;
    const runner::RunVerdict verdict = sink.run_finished({summary});
    EXPECT_FALSE(verdict.error);
    EXPECT_EQ(verdict.succeeded, failed_count == 0) << failed_count;
  }
}

}  // namespace
