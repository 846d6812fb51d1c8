/*
 * Checks how a run is split over shards, from the settings that ask for a split to the tests each
 * shard is left with. The shard is an index counted from 0 and a total, read from one of two pairs
 * of settings or absent when neither is set. The selection is filtered first and then cut down to
 * the shard's share, and what either step drops counts as filtered out. The last tests cover the
 * status file, which a run touches only once its shard has been accepted. Settings are passed in
 * as values, so the cases do not depend on each other.
 */
#include "runner/run/sharding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_settings.hpp"
#include "platform/path_text.hpp"
#include "platform/temp_dir.hpp"
#include "runner/run/selection.hpp"
#include "runner/run/shard_status_file.hpp"

namespace {

using runner::Shard;
using runner::TestDescriptor;
using test_support::fake_settings;

// Keeps the order of the given names, so a case can hand over a list that is not sorted.
std::vector<TestDescriptor> named(const std::vector<std::string>& names) {
  std::vector<TestDescriptor> tests;
  for (const std::string& name : names) {
    TestDescriptor d;
    d.name = name;
    d.body = runner::PlainTest{[] { return runner::TestResult{}; }};
    tests.push_back(std::move(d));
  }
  return tests;
}

std::vector<std::string> names_of(const std::vector<TestDescriptor>& tests) {
  std::vector<std::string> names;
  for (const auto& t : tests)
    names.push_back(t.name);
  return names;
}

TEST(Sharding, EachShardTakesEveryNthTestOfTheNameSortedList) {
  struct Case {
    std::vector<std::string> tests;
    Shard shard;
    // In the order of the input list, as the names are compared as a sequence.
    std::vector<std::string> kept;
  };
  // For d, b, a, c the name order is a, b, c, d. Shard 0 of 2 takes positions 0 and 2, which are a
  // and c; shard 1 takes b and d, listed as d, b because d came first in the input.
  const Case cases[] = {
      {{"a", "b", "c", "d", "e"}, {0, 2}, {"a", "c", "e"}},
      {{"a", "b", "c", "d", "e"}, {1, 2}, {"b", "d"}},
      {{"a", "b", "c", "d", "e"}, {0, 1}, {"a", "b", "c", "d", "e"}},
      // More shards than tests: the last shards run nothing.
      {{"a", "b"}, {1, 3}, {"b"}},
      {{"a", "b"}, {2, 3}, {}},
      {{}, {0, 4}, {}},
      // Positions are those of the name order; the entries keep their own.
      {{"d", "b", "a", "c"}, {0, 2}, {"a", "c"}},
      {{"d", "b", "a", "c"}, {1, 2}, {"d", "b"}},
      // Totals so large that a step by them wraps around past SIZE_MAX.
      {{"a", "b", "c"}, {1, SIZE_MAX}, {"b"}},
      {{"a", "b", "c"}, {0, SIZE_MAX}, {"a"}},
      {{"a", "b", "c"}, {SIZE_MAX - 1, SIZE_MAX}, {}},
      {{"a", "b", "c"}, {2, SIZE_MAX - 1}, {"c"}},
  };
  for (const Case& c : cases) {
    std::vector<TestDescriptor> tests = named(c.tests);
    // The list is cut down in place and the number removed is returned: shard 0 of 2 over five
    // tests keeps three and returns 2.
    const std::size_t left_out = runner::keep_shard(c.shard, tests);
    EXPECT_EQ(names_of(tests), c.kept) << c.shard.index << "/" << c.shard.total;
    EXPECT_EQ(left_out, c.tests.size() - c.kept.size());
  }
}

TEST(Sharding, ShardsOfAFilteredSelectionRunItWholeOnceAndCountTheRestFilteredOut) {
  std::vector<std::string> names;
  // The multiples of 3 from 0 to 21 give eight slow names, which leaves 15 of the 23. Starting at
  // 100 keeps each number at three digits, so name order is also number order.
  for (int i = 0; i < 23; ++i)
    names.push_back("t" + std::to_string(100 + i) + (i % 3 == 0 ? "_slow" : ""));
  runner::RunnerOptions options;
  options.skip = {"_slow"};
  const std::size_t selected = runner::select_tests(options, named(names)).size();
  ASSERT_EQ(selected, 15u);

  // 15 gives each shard exactly one test, and 40 leaves 25 shards with none.
  for (std::size_t total : {1u, 2u, 4u, 15u, 40u}) {
    // A multiset, so that a test taken by two shards shows up as a count of 2 instead of
    // vanishing.
    std::multiset<std::string> ran;
    for (std::size_t index = 0; index < total; ++index) {
      const runner::PreparedRun run =
          runner::prepare_run(options, named(names), Shard{index, total});
      for (const runner::NumberedTest& test : run.tests)
        ran.insert(test.desc->name);
      // Covers the skipped tests and those of other shards alike: shard 0 of 2 runs 8 of the 15,
      // so 15 are filtered out, 8 slow ones and 7 of the other shard.
      EXPECT_EQ(run.filtered_out, names.size() - run.tests.size());
    }
    // Together with the count of one for each expected name below, this total leaves no room for a
    // test outside the selection.
    EXPECT_EQ(ran.size(), selected) << total;
    const auto expected = runner::select_tests(options, named(names));
    for (const auto& t : expected)
      EXPECT_EQ(ran.count(t.name), 1u) << t.name << " with " << total << " shards";
  }
}

TEST(Sharding, ShardInForceFromEitherPairTheRunnersOwnWinning) {
  struct Case {
    std::map<std::string, std::string> settings;
    std::optional<Shard> shard;
  };
  // A leading plus sign is accepted, and index 3 is the last one of 4 shards.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}}, Shard{2, 3}},
      {{{"RUNNER_TOTAL_SHARDS", "4"}, {"RUNNER_SHARD_INDEX", "0"}}, Shard{0, 4}},
      {{{"RUNNER_TOTAL_SHARDS", "+4"}, {"RUNNER_SHARD_INDEX", "+3"}}, Shard{3, 4}},
      {{{"TEST_TOTAL_SHARDS", "3"},
        {"TEST_SHARD_INDEX", "2"},
        {"RUNNER_TOTAL_SHARDS", "2"},
        {"RUNNER_SHARD_INDEX", "1"}},
       Shard{1, 2}},
      // The winning pair alone is judged: Bazel's bad values do not matter.
      {{{"TEST_TOTAL_SHARDS", "x"}, {"RUNNER_TOTAL_SHARDS", "2"}, {"RUNNER_SHARD_INDEX", "0"}},
       Shard{0, 2}},
  };
  for (const Case& c : cases) {
    // Two layers: the outer result tells whether the settings could be read, the optional inside
    // it whether they ask for a shard at all.
    const auto shard = runner::shard_in_force(fake_settings(c.settings));
    ASSERT_TRUE(shard) << shard.error().message;
    ASSERT_EQ(shard.value().has_value(), c.shard.has_value());
    if (c.shard) {
      EXPECT_EQ(shard.value()->index, c.shard->index);
      EXPECT_EQ(shard.value()->total, c.shard->total);
    }
  }
}

TEST(Sharding, BadValuesAreInternalFailuresThatNameTheSetting) {
  struct Case {
    std::map<std::string, std::string> settings;
    std::string message;
  };
  // An empty value counts as set, so it is reported as a bad number and not as a missing setting.
  // A number too large to hold gets the same message as text that is no number. With 3 shards the
  // valid indexes are 0 to 2, so 3 is the first one refused.
  const Case cases[] = {
      {{{"TEST_TOTAL_SHARDS", "three"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `three`, should be a positive integer."},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "-1"}},
       "TEST_SHARD_INDEX is `-1`, should be a non-negative integer."},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", ""}},
       "TEST_SHARD_INDEX is ``, should be a non-negative integer."},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (3)."},
      {{{"RUNNER_TOTAL_SHARDS", "99999999999999999999999"}, {"RUNNER_SHARD_INDEX", "0"}},
       "RUNNER_TOTAL_SHARDS is `99999999999999999999999`, should be a positive integer."},
      {{{"RUNNER_TOTAL_SHARDS", "2"}},
       "RUNNER_TOTAL_SHARDS is set but RUNNER_SHARD_INDEX is not; set both or neither."},
      // One of the runner's own pair present makes that pair the one judged.
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}, {"RUNNER_SHARD_INDEX", "1"}},
       "RUNNER_SHARD_INDEX is set but RUNNER_TOTAL_SHARDS is not; set both or neither."},
      {{{"TEST_SHARD_INDEX", "0"}},
       "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; set both or neither."},
  };
  for (const Case& c : cases) {
    const auto shard = runner::shard_in_force(fake_settings(c.settings));
    ASSERT_FALSE(shard) << c.message;
    EXPECT_EQ(shard.error().message, c.message);
  }
}

TEST(Sharding, StatusFileIsCreatedOrLeftAsItIs) {
  auto dir = platform::TempDir::create("sharding_test_");
  ASSERT_TRUE(dir) << dir.error().description;
  const std::filesystem::path file = dir.value().path() / "status";
  const auto settings =
      fake_settings({{runner::kShardStatusFileSetting, platform::path_to_utf8(file)}});

  ASSERT_TRUE(runner::touch_shard_status_file(settings));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  // The second call finds the file already there, which must count as success.
  ASSERT_TRUE(runner::touch_shard_status_file(settings));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));

  // The directory "no" is never made, so the file inside it cannot be created.
  const auto unwritable = runner::touch_shard_status_file(
      fake_settings({{runner::kShardStatusFileSetting,
                      platform::path_to_utf8(dir.value().path() / "no" / "x")}}));
  ASSERT_FALSE(unwritable);
  EXPECT_NE(unwritable.error().message.find("TEST_SHARD_STATUS_FILE is `"), std::string::npos);
  // No setting: nothing to touch, no error.
  EXPECT_TRUE(runner::touch_shard_status_file(runner::Settings()));
}

TEST(Sharding, RunTouchesTheStatusFileOnlyWhenItTakesAShard) {
  auto dir = platform::TempDir::create("sharding_test_");
  ASSERT_TRUE(dir) << dir.error().description;
  const std::filesystem::path file = dir.value().path() / "status";
  const std::pair<std::string, std::string> status = {runner::kShardStatusFileSetting,
                                                      platform::path_to_utf8(file)};

  const auto unsharded = runner::shard_of_run(fake_settings({status}));
  ASSERT_TRUE(unsharded) << unsharded.error().message;
  EXPECT_FALSE(unsharded.value().has_value());
  // The checks for a missing file have to come before the sharded call below, which creates it at
  // this same path.
  EXPECT_FALSE(std::filesystem::exists(file));

  // A shard that is no shard is the error, and nothing is touched for it.
  const auto bad = runner::shard_of_run(
      fake_settings({status, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "TEST_SHARD_INDEX is `2`, should be below TEST_TOTAL_SHARDS (2).");
  EXPECT_FALSE(std::filesystem::exists(file));

  const auto sharded = runner::shard_of_run(
      fake_settings({status, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "1"}}));
  ASSERT_TRUE(sharded) << sharded.error().message;
  ASSERT_TRUE(sharded.value().has_value());
  EXPECT_EQ(sharded.value()->index, 1u);
  EXPECT_EQ(sharded.value()->total, 2u);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));

  // A file that cannot be made stops a sharded run.
  const auto unwritable = runner::shard_of_run(fake_settings(
      {{runner::kShardStatusFileSetting, platform::path_to_utf8(dir.value().path() / "no" / "x")},
       {"TEST_TOTAL_SHARDS", "2"},
       {"TEST_SHARD_INDEX", "0"}}));
  ASSERT_FALSE(unwritable);
  EXPECT_NE(unwritable.error().message.find("which cannot be created"), std::string::npos);
}

}  // namespace
