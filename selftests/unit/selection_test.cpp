/*
 * Checks how a runner turns its options and a list of test descriptors into work: which tests are
 * kept, how they are numbered and split, how many workers run them, and which seed and order a
 * shuffle uses. The small builders at the top make descriptors whose name, flags and body kind
 * matter, and the tests pass them to the runner functions and compare names in order. Clock
 * readings, and settings where one is needed, are passed in as arguments, so most expectations are
 * fixed values; the processor count is the exception. Table-driven cases carry their inputs and
 * expected result in one row.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_settings.hpp"
#include "runner/run/selection.hpp"
#include "runner/run/shuffle.hpp"
#include "runner/run/worker_count.hpp"

namespace {

using runner::ExpectedFailure;
using runner::IgnoredMode;
using runner::RunnerOptions;
using runner::TestDescriptor;

// The body only returns a default result; what the tests look at is that it holds the PlainTest
// alternative, as opposed to the Benchmark that bench() stores.
TestDescriptor plain(std::string name, bool ignore = false,
                     ExpectedFailure expected = ExpectedFailure::no()) {
  TestDescriptor d;
  d.name = std::move(name);
  d.ignore = ignore;
  d.expected_failure = std::move(expected);
  d.body = runner::PlainTest{[] { return runner::TestResult{}; }};
  return d;
}

TestDescriptor bench(std::string name) {
  TestDescriptor d;
  d.name = std::move(name);
  d.body = runner::Benchmark{[](runner::Bencher&) { return runner::TestResult{}; }};
  return d;
}

// Keeps the order of the input, so comparing its result with a list checks the order as well as
// the membership.
std::vector<std::string> names_of(const std::vector<TestDescriptor>& tests) {
  std::vector<std::string> names;
  for (const auto& t : tests)
    names.push_back(t.name);
  return names;
}

// The position of entries matters: expected lists follow this order, and
// IgnoreFlagFollowsTheIgnoredMode reads index 2 as abc_ignored. The empty name is there to tell an
// empty substring filter, which matches all eight, from an empty exact filter, which matches one.
// A new entry changes the expected list of each row whose filters it passes.
std::vector<TestDescriptor> sample_registry() {
  return {
      plain(""),
      plain("abc"),
      plain("abc_ignored", true),
      plain("alpha::beta"),
      plain("beta"),
      plain("panics", false, ExpectedFailure::yes()),
      plain("panics_with", false, ExpectedFailure::with_message("boom")),
      plain("zeta_ignored", true),
  };
}

TEST(Selection, KeepsTestsByFiltersSkipsAndModes) {
  struct Case {
    const char* what;
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    // One flag governs both lists: with it set, filters and skip entries alike must equal the
    // whole name.
    bool exact;
    bool exclude_expected;
    // Respect does not drop ignored tests; they stay in the selection with their flag set. Only
    // the Only mode removes tests here, namely those not marked ignored.
    IgnoredMode mode;
    std::vector<std::string> kept;
  };
  const std::vector<std::string> all = names_of(sample_registry());
  // Worked row, "filter then skip": the filter "a" keeps everything but the empty name, seven
  // tests, and the skip "beta" then removes alpha::beta and beta, which leaves five. A skip
  // therefore wins over a filter that matches the same name.
  const Case cases[] = {
      {"no filters keep everything", {}, {}, false, false, IgnoredMode::Respect, all},
      {"substring", {"bet"}, {}, false, false, IgnoredMode::Respect, {"alpha::beta", "beta"}},
      {"any filter matches",
       {"zeta", "abc"},
       {},
       false,
       false,
       IgnoredMode::Respect,
       {"abc", "abc_ignored", "zeta_ignored"}},
      {"empty filter matches every name", {""}, {}, false, false, IgnoredMode::Respect, all},
      {"exact empty filter matches only the empty name",
       {""},
       {},
       true,
       false,
       IgnoredMode::Respect,
       {""}},
      {"exact needs the whole name",
       {"abc", "bet"},
       {},
       true,
       false,
       IgnoredMode::Respect,
       {"abc"}},
      {"case-sensitive", {"ABC"}, {}, false, false, IgnoredMode::Respect, {}},
      {"skip by substring",
       {},
       {"ignored", "pan"},
       false,
       false,
       IgnoredMode::Respect,
       {"", "abc", "alpha::beta", "beta"}},
      {"skip exact drops the whole name only",
       {},
       {"abc", "bet"},
       true,
       false,
       IgnoredMode::Respect,
       {"", "abc_ignored", "alpha::beta", "beta", "panics", "panics_with", "zeta_ignored"}},
      {"filter then skip",
       {"a"},
       {"beta"},
       false,
       false,
       IgnoredMode::Respect,
       {"abc", "abc_ignored", "panics", "panics_with", "zeta_ignored"}},
      {"expected failures excluded",
       {"a"},
       {},
       false,
       true,
       IgnoredMode::Respect,
       {"abc", "abc_ignored", "alpha::beta", "beta", "zeta_ignored"}},
      {"only ignored", {}, {}, false, false, IgnoredMode::Only, {"abc_ignored", "zeta_ignored"}},
      {"only ignored after filtering",
       {"abc"},
       {},
       false,
       false,
       IgnoredMode::Only,
       {"abc_ignored"}},
      {"include ignored", {}, {}, false, false, IgnoredMode::Include, all},
  };
  for (const Case& c : cases) {
    RunnerOptions options;
    options.filters = c.filters;
    options.skip = c.skip;
    options.filter_exact = c.exact;
    options.exclude_expected_failures = c.exclude_expected;
    options.run_ignored = c.mode;
    const auto kept = runner::select_tests(options, sample_registry());
    // The row's description is printed on failure, since the lists alone would not tell which case
    // broke.
    EXPECT_EQ(names_of(kept), c.kept) << c.what;
  }
}

// Include and Only clear the flag on the tests they keep, so those will run; Respect leaves it
// set.
TEST(Selection, IgnoreFlagFollowsTheIgnoredMode) {
  struct Case {
    IgnoredMode mode;
    std::vector<std::string> still_ignored;  // kept tests whose ignore flag stays set
  };
  const Case cases[] = {{IgnoredMode::Respect, {"abc_ignored", "zeta_ignored"}},
                        {IgnoredMode::Include, {}},
                        {IgnoredMode::Only, {}}};
  // One const registry serves all three modes, so each pass starts from the same flags.
  const auto registry = sample_registry();
  for (const Case& c : cases) {
    RunnerOptions options;
    options.run_ignored = c.mode;
    std::vector<std::string> still_ignored;
    for (const auto& t : runner::select_tests(options, registry)) {
      if (t.ignore)
        still_ignored.push_back(t.name);
    }
    EXPECT_EQ(still_ignored, c.still_ignored) << static_cast<int>(c.mode);
  }
  // Selection works on copies: the registry keeps its flags.
  EXPECT_TRUE(registry[2].ignore);
}

TEST(Selection, PreparedRunSplitsNumbersAndCountsFilteredOut) {
  // The dropped test sits in the middle so that numbering by selection differs from numbering by
  // registry: d_bench is at registry index 3 but gets number 2.
  const std::vector<TestDescriptor> registry = {
      plain("a_test"), bench("b_bench"), plain("c_dropped"), bench("d_bench"), plain("e_test")};
  RunnerOptions options;
  options.skip = {"dropped"};

  // Without --bench every benchmark runs once as a test, in selection order.
  auto as_tests = runner::prepare_run(options, registry);
  // An assertion that ends the test here, because the loop below indexes four entries.
  ASSERT_EQ(as_tests.tests.size(), 4u);
  EXPECT_EQ(as_tests.selected.size(), 4u);
  EXPECT_TRUE(as_tests.benchmarks.empty());
  EXPECT_EQ(as_tests.filtered_out, 1u);
  const char* names[] = {"a_test", "b_bench", "d_bench", "e_test"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(as_tests.tests[i].desc->name, names[i]);
    // Compares addresses, not contents: each numbered entry points into the run's own selected
    // vector, so the pointers hold only while those elements stay in place.
    EXPECT_EQ(as_tests.tests[i].desc, &as_tests.selected[i]);
    EXPECT_EQ(as_tests.tests[i].test_number, i);
  }
  // Entry 1 is b_bench, registered with a Benchmark body; preparing the run swapped it for the
  // run-once form in the selected copy.
  EXPECT_TRUE(std::holds_alternative<runner::BenchmarkOnce>(as_tests.tests[1].desc->body));
  EXPECT_TRUE(std::holds_alternative<runner::PlainTest>(as_tests.tests[0].desc->body));

  // With --bench the benchmarks are listed apart; numbers still follow selection order.
  options.bench_benchmarks = true;
  auto benches = runner::prepare_run(options, registry);
  ASSERT_EQ(benches.tests.size(), 2u);
  ASSERT_EQ(benches.benchmarks.size(), 2u);
  EXPECT_EQ(benches.tests[0].test_number, 0u);
  // The two lists share one sequence: a_test and e_test hold 0 and 3, the benchmarks between them
  // 1 and 2.
  EXPECT_EQ(benches.tests[1].test_number, 3u);
  EXPECT_EQ(benches.benchmarks[0].test_number, 1u);
  EXPECT_EQ(benches.benchmarks[1].test_number, 2u);
  EXPECT_EQ(benches.benchmarks[1].desc->name, "d_bench");
  EXPECT_TRUE(std::holds_alternative<runner::Benchmark>(benches.benchmarks[0].desc->body));
  EXPECT_EQ(benches.filtered_out, 1u);
}

TEST(Selection, ThreadCountText) {
  struct Case {
    const char* text;
    std::optional<std::size_t> count;
  };
  // Digits are read as decimal even after leading zeros, so "0012" is 12, and one leading plus is
  // allowed. Zero, blanks, trailing characters and a value too large for the type give no count.
  const Case cases[] = {
      {"1", 1},
      {"+4", 4},
      {"0012", 12},
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 2", std::nullopt},
      {"2x", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runner::parse_thread_count(c.text), c.count) << c.text;
}

// The worker count, unwrapped; a failure counts as 0.
std::size_t workers_for(const RunnerOptions& options, const runner::Settings& settings) {
  const auto count = runner::worker_count(options, settings);
  if (!count) {
    // Records the failure without leaving the helper. The 0 returned next matches no count
    // expected by the callers, which are all at least 1.
    ADD_FAILURE() << count.error().message;
    return 0;
  }
  return count.value();
}

runner::Settings threads_setting(const std::string& value) {
  return test_support::fake_settings({{runner::kTestThreadsSetting, value}});
}

TEST(Selection, WorkerCountPrefersOptionThenSettingThenProcessors) {
  RunnerOptions options;
  EXPECT_EQ(workers_for(options, threads_setting("3")), 3u);
  options.test_threads = 5;
  EXPECT_EQ(workers_for(options, threads_setting("3")), 5u);
  // Clears the option so that the checks below fall through to the setting and then to the
  // processors.
  options.test_threads.reset();
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the number cannot be determined; one worker is
  // expected then.
  const std::size_t expected = processors == 0 ? 1 : processors;
  EXPECT_EQ(workers_for(options, runner::Settings()), expected);
  // Not valid text counts as absent: bytes that are no UTF-8, and a lone
  // surrogate (all that a Windows environment, which holds UTF-16, can
  // hold that is not text).
  for (const char* value : {"\xED\xA0\x80", "\xff\xfe"})
    EXPECT_EQ(workers_for(options, threads_setting(value)), expected);
}

TEST(Selection, BadThreadCountSettingIsAnInternalFailure) {
  // Readable text that is not a positive number is an error, unlike undecodable bytes, which count
  // as absent and fall back to the processor count.
  for (const char* value : {"0", "many", "-2"}) {
    RunnerOptions options;
    const auto count = runner::worker_count(options, threads_setting(value));
    ASSERT_FALSE(count.ok()) << value;
    EXPECT_EQ(count.error().message,
              std::string("RUNNER_TEST_THREADS is `") + value + "`, should be a positive integer.");
    // An explicit --test-threads never reads the setting.
    options.test_threads = 2;
    EXPECT_EQ(workers_for(options, threads_setting(value)), 2u);
  }
}

// The seed in force, unwrapped; a failure counts as no seed.
std::optional<std::uint64_t> seed_at(const RunnerOptions& options,
                                     std::chrono::system_clock::time_point now) {
  const auto seed = runner::seed_in_force(options, now);
  if (!seed) {
    ADD_FAILURE() << seed.error().message;
    return std::nullopt;
  }
  return seed.value();
}

TEST(Selection, SeedInForce) {
  using std::chrono::system_clock;
  const auto at = [](long long ns) {
    return system_clock::time_point(std::chrono::nanoseconds(ns));
  };
  RunnerOptions options;
  // With neither a shuffle nor a given seed there is no seed, whatever the clock reads.
  EXPECT_EQ(seed_at(options, at(5)), std::nullopt);
  options.shuffle = true;
  // The clock seed is the full count of nanoseconds since 1970, with no rounding or mixing.
  EXPECT_EQ(seed_at(options, at(1'700'000'000'123'456'789LL)), 1'700'000'000'123'456'789ULL);
  // A given seed wins over the clock, and counts even without --shuffle.
  options.shuffle_seed = 7;
  EXPECT_EQ(seed_at(options, at(5)), 7u);
  options.shuffle = false;
  // A reading before 1970 cannot give a clock seed, so success here also shows that the clock is
  // not consulted when a seed is given.
  EXPECT_EQ(seed_at(options, at(-5)), 7u);

  // The epoch itself is the lowest accepted reading; one nanosecond earlier fails.
  EXPECT_EQ(runner::clock_seed(at(0)).value(), 0u);
  EXPECT_FALSE(runner::clock_seed(at(-1)).ok());
}

TEST(Selection, ClockBefore1970IsAnInternalFailureWhenAClockSeedIsNeeded) {
  RunnerOptions options;
  options.shuffle = true;
  // Ten seconds before the epoch is 10 × 1,000,000,000 ns, which the message gives as a positive
  // distance.
  const auto before_1970 = std::chrono::system_clock::time_point(std::chrono::seconds(-10));
  const auto seed = runner::seed_in_force(options, before_1970);
  ASSERT_FALSE(seed.ok());
  EXPECT_EQ(seed.error().message,
            "Failed to get system time: the system clock reads 10000000000 ns before "
            "1970-01-01 00:00:00 UTC");
}

TEST(Shuffle, OrderForFixedSeeds) {
  // Orders worked out by an independent implementation of the shuffle.
  const std::vector<std::string> registry_order = {"alpha",   "beta", "gamma", "delta",
                                                   "epsilon", "zeta", "eta",   "theta"};
  struct Case {
    std::uint64_t seed;
    std::vector<std::string> order;
  };
  // Besides an ordinary seed, the rows cover both ends of the 64-bit range.
  const Case cases[] = {
      {7, {"zeta", "theta", "gamma", "delta", "eta", "epsilon", "beta", "alpha"}},
      {0, {"gamma", "theta", "eta", "epsilon", "alpha", "zeta", "beta", "delta"}},
      {UINT64_MAX, {"gamma", "alpha", "delta", "epsilon", "beta", "theta", "zeta", "eta"}},
  };
  for (const Case& c : cases) {
    std::vector<TestDescriptor> tests;
    for (const auto& name : registry_order)
      tests.push_back(plain(name));
    // The numbered entries point into this copy. Had they pointed into tests, shuffling that
    // vector in place would change the name behind each pointer.
    const std::vector<TestDescriptor> registered = tests;
    std::vector<runner::NumberedTest> numbered;
    // The loop variable must be a reference, so that &desc is the address of the vector's element.
    // The size before each push serves as the number, giving 0 to 7 in registry order.
    for (const auto& desc : registered)
      numbered.push_back({numbered.size(), &desc});
    runner::shuffle_tests(c.seed, tests);
    EXPECT_EQ(names_of(tests), c.order) << c.seed;

    // The numbered form moves each number with its test.
    runner::shuffle_numbered(c.seed, numbered);
    // Both forms must give the same order for a seed. With seed 7 the first entry is zeta and must
    // still carry number 5, its index in registry_order.
    for (std::size_t i = 0; i < numbered.size(); ++i) {
      EXPECT_EQ(numbered[i].desc->name, c.order[i]);
      EXPECT_EQ(registry_order[numbered[i].test_number], c.order[i]);
    }
  }
}

// With zero or one element there is nothing to swap, and the shuffle must leave the list as it
// was.
TEST(Shuffle, EdgeSizes) {
  std::vector<TestDescriptor> none;
  runner::shuffle_tests(7, none);
  EXPECT_TRUE(none.empty());
  std::vector<TestDescriptor> one = {plain("only")};
  runner::shuffle_tests(7, one);
  EXPECT_EQ(names_of(one), std::vector<std::string>{"only"});
}

}  // namespace
