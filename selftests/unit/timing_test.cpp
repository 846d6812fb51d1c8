// Time limits: the defaults, the settings that change them and the
// inclusive comparisons over the whole range of milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/timing.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The largest count a limit can hold, 18446744073709551615. As setting text it is still accepted,
// while 18446744073709551616 is refused as not a number.
constexpr std::uint64_t kMaxMs = std::numeric_limits<std::uint64_t>::max();

// Stands in for the environment, so no test changes real variables. The lambda keeps its own copy
// of the map and stays usable after this call returns.
SettingLookup lookup_in(std::map<std::string, std::string> settings) {
  return [settings](const char* name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    // An unset name must give nullopt and not an empty string: unset keeps the defaults, while an
    // empty value is refused for having no comma.
    if (found == settings.end())
      return std::nullopt;
    return found->second;
  };
}

// Takes warn first, then critical, and doesn't check that they are in order.
TimeLimits ms(std::uint64_t warn, std::uint64_t critical) {
  return {LimitDuration(warn), LimitDuration(critical)};
}

// Both sides have the same type, so equal counts mean equal durations. EXPECT lets the test go on,
// so one run can show both a wrong warn and a wrong critical; `what` tells the calls apart.
void expect_limits(const TimeLimits& actual, const TimeLimits& expected, const std::string& what) {
  EXPECT_EQ(actual.warn.count(), expected.warn.count()) << what << " warn";
  EXPECT_EQ(actual.critical.count(), expected.critical.count()) << what << " critical";
}

TEST(Timing, DefaultLimitsPerKind) {
  expect_limits(default_limits(Kind::Unit), ms(50, 100), "unit");
  expect_limits(default_limits(Kind::Integration), ms(500, 1000), "integration");
  expect_limits(default_limits(Kind::DocTest), ms(500, 1000), "doc test");
  expect_limits(default_limits(Kind::Unknown), ms(60'000, 120'000), "unknown");
  // A TimeOptions that nobody has filled in must agree with default_limits for the three kinds it
  // has fields for.
  const TimeOptions made{};
  EXPECT_FALSE(made.fail_on_critical);
  expect_limits(made.unit, ms(50, 100), "made unit");
  expect_limits(made.integration, ms(500, 1000), "made integration");
  expect_limits(made.doc_test, ms(500, 1000), "made doc test");
}

TEST(Timing, WithoutSettingsEveryKindKeepsItsDefaults) {
  // Both values are tried, so a reader that ignored the flag and returned a constant would fail
  // one round.
  for (const bool fail : {false, true}) {
    const auto result = read_time_options_from(fail, lookup_in({}));
    ASSERT_TRUE(result.ok());
    const TimeOptions& options = result.value();
    EXPECT_EQ(options.fail_on_critical, fail);
    expect_limits(options.unit, ms(50, 100), "unit");
    expect_limits(options.integration, ms(500, 1000), "integration");
    expect_limits(options.doc_test, ms(500, 1000), "doc test");
  }
}

// The test branches on `limits`: when it is set the reading must succeed and `message` is ignored,
// otherwise `message` must equal the error text in full.
struct SettingCase {
  std::string value;
  std::optional<TimeLimits> limits;  // expected limits, or
  std::string message;               // the expected failure text
};

// Runs the whole table once for each of the three settings, with only that one set, so a value
// stored in the wrong field shows up as a changed default elsewhere.
TEST(Timing, EachSettingIsReadWithItsRules) {
  // For a value with no comma at all; the message quotes the whole value.
  const auto comma = [](const std::string& name, const std::string& value) {
    return "Duration variable " + name +
           " expected to have 2 numbers separated by comma, but got " + value;
  };
  // Quotes only the part that failed. The value is split at its first comma, so "500,2000,3000"
  // gives "500" and "2000,3000", and the second part is the one reported.
  const auto number = [](const std::string& name, const std::string& part) {
    return "Duration value in variable " + name + " is expected to be a number, but got " + part;
  };
  // Unlike the other two messages, this one names neither the variable nor the value, so it is the
  // same for all three settings.
  const std::string order = "Test execution warn time should be less or equal to the critical time";

  // Pairs a setting's name with a pointer to the field it fills, so one loop body can check any
  // kind through `options.*field`.
  struct Setting {
    const char* name;
    TimeLimits TimeOptions::*field;
  };
  for (const Setting setting : {Setting{kUnitTimeSetting, &TimeOptions::unit},
                                Setting{kIntegrationTimeSetting, &TimeOptions::integration},
                                Setting{kDocTestTimeSetting, &TimeOptions::doc_test}}) {
    const std::string name = setting.name;
    // Built anew for each setting because the messages contain its name. The accepted rows fix the
    // number format: one leading plus is allowed, and leading zeros stay decimal, so "007,08" is 7
    // and 8. Blanks are not trimmed on either side of a number. Equal limits pass, since only warn
    // above critical is refused.
    const std::vector<SettingCase> cases = {
        {"500,2000", ms(500, 2000), ""},
        {"100,100", ms(100, 100), ""},
        {"+100,+200", ms(100, 200), ""},
        {"0,0", ms(0, 0), ""},
        {"007,08", ms(7, 8), ""},
        {"18446744073709551615,18446744073709551615", ms(kMaxMs, kMaxMs), ""},
        {"1,18446744073709551615", ms(1, kMaxMs), ""},
        {"2000,500", std::nullopt, order},
        {"18446744073709551615,18446744073709551614", std::nullopt, order},
        {"500", std::nullopt, comma(name, "500")},
        {"", std::nullopt, comma(name, "")},
        {"500;2000", std::nullopt, comma(name, "500;2000")},
        {"500,2000,3000", std::nullopt, number(name, "2000,3000")},
        {",500", std::nullopt, number(name, "")},
        {"500,", std::nullopt, number(name, "")},
        {" 500,600", std::nullopt, number(name, " 500")},
        {"500, 600", std::nullopt, number(name, " 600")},
        {"500 ,600", std::nullopt, number(name, "500 ")},
        {"-5,10", std::nullopt, number(name, "-5")},
        {"5,-10", std::nullopt, number(name, "-10")},
        {"++1,2", std::nullopt, number(name, "++1")},
        {"+,2", std::nullopt, number(name, "+")},
        {"1e3,2000", std::nullopt, number(name, "1e3")},
        {"18446744073709551616,1", std::nullopt, number(name, "18446744073709551616")},
        // A bad warn part is reported even when the critical part is bad too.
        {"x,y", std::nullopt, number(name, "x")},
    };
    for (const SettingCase& c : cases) {
      SCOPED_TRACE(name + "=" + c.value);
      const auto result = read_time_options_from(true, lookup_in({{name, c.value}}));
      if (c.limits) {
        // ASSERT leaves the whole test, so value() is not reached after a failed reading, but the
        // remaining cases are then not run either.
        ASSERT_TRUE(result.ok()) << result.error().message;
        const TimeOptions& options = result.value();
        expect_limits(options.*setting.field, *c.limits, name);
        // The other kinds keep their defaults.
        for (const Setting other : {Setting{kUnitTimeSetting, &TimeOptions::unit},
                                    Setting{kIntegrationTimeSetting, &TimeOptions::integration},
                                    Setting{kDocTestTimeSetting, &TimeOptions::doc_test}}) {
          // Pointers to members compare equal when they name the same field, which leaves out the
          // kind just changed.
          if (other.field == setting.field)
            continue;
          // Two branches serve three kinds because doc tests share the integration defaults of 500
          // and 1000 ms. If those ever differ, DocTest needs a branch of its own here.
          const TimeLimits defaults = other.field == &TimeOptions::unit
                                          ? default_limits(Kind::Unit)
                                          : default_limits(Kind::Integration);
          expect_limits(options.*other.field, defaults, other.name);
        }
      } else {
        ASSERT_TRUE(!result.ok());
        EXPECT_EQ(result.error().message, c.message);
      }
    }
  }
}

// The bytes FF FE can't be UTF-8. They cause no error, unlike text without a comma, and the unit
// setting beside them is still read.
TEST(Timing, ASettingThatIsNotTextCountsAsAbsent) {
  const auto result = read_time_options_from(
      false, lookup_in({{kIntegrationTimeSetting, "\xFF\xFE"}, {kUnitTimeSetting, "1,2"}}));
  ASSERT_TRUE(result.ok());
  expect_limits(result.value().integration, ms(500, 1000), "integration");
  expect_limits(result.value().unit, ms(1, 2), "unit");
}

// The order is unit, integration, doc test. The third case shows that it also holds across kinds
// of error: the unit limits 5,1 are out of order and are reported before the doc test's "x".
TEST(Timing, TheFirstBadSettingInReadingOrderIsReported) {
  struct Case {
    std::map<std::string, std::string> settings;
    // The blank after a variable's name ends it, so a longer name with the same beginning would
    // not match.
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {{{kUnitTimeSetting, "1"}, {kIntegrationTimeSetting, "2"}, {kDocTestTimeSetting, "3"}},
       "Duration variable RUNNER_TIME_UNIT "},
      {{{kIntegrationTimeSetting, "2"}, {kDocTestTimeSetting, "3"}},
       "Duration variable RUNNER_TIME_INTEGRATION "},
      {{{kUnitTimeSetting, "5,1"}, {kDocTestTimeSetting, "x"}},
       "Test execution warn time should be"},
      {{{kDocTestTimeSetting, "x,1"}}, "Duration value in variable RUNNER_TIME_DOCTEST "},
  };
  for (const Case& c : cases) {
    const auto result = read_time_options_from(false, lookup_in(c.settings));
    ASSERT_TRUE(!result.ok()) << c.message_start;
    // rfind with position 0 can only match at the start: it gives 0 for a message with this prefix
    // and npos for any other.
    EXPECT_EQ(result.error().message.rfind(c.message_start, 0), 0u) << result.error().message;
  }
}

// Six different numbers make a mix-up of fields visible. Unknown still gets its fixed limits
// although every field of the options was changed.
TEST(Timing, LimitsForTheUnknownKindCannotBeChanged) {
  TimeOptions options;
  options.unit = ms(1, 2);
  options.integration = ms(3, 4);
  options.doc_test = ms(5, 6);
  expect_limits(limits_for(options, Kind::Unit), ms(1, 2), "unit");
  expect_limits(limits_for(options, Kind::Integration), ms(3, 4), "integration");
  expect_limits(limits_for(options, Kind::DocTest), ms(5, 6), "doc test");
  expect_limits(limits_for(options, Kind::Unknown), ms(60'000, 120'000), "unknown");
}

// A time equal to a limit already reaches it, and one nanosecond less does not. From the critical
// limit on, both levels are reached: warn doesn't end where critical begins.
TEST(Timing, DefaultLevelsAreInclusiveAtBothBounds) {
  struct Case {
    Kind kind;
    nanoseconds time;
    bool warn;
    bool critical;
  };
  const std::vector<Case> cases = {
      {Kind::Integration, milliseconds(0), false, false},
      {Kind::Integration, milliseconds(500) - nanoseconds(1), false, false},
      {Kind::Integration, milliseconds(500), true, false},
      {Kind::Integration, milliseconds(1000) - nanoseconds(1), true, false},
      {Kind::Integration, milliseconds(1000), true, true},
      {Kind::Integration, seconds(3), true, true},
      {Kind::DocTest, milliseconds(500), true, false},
      {Kind::DocTest, milliseconds(1000), true, true},
      {Kind::Unit, milliseconds(50) - nanoseconds(1), false, false},
      {Kind::Unit, milliseconds(50), true, false},
      {Kind::Unit, milliseconds(100), true, true},
      {Kind::Unknown, seconds(60) - nanoseconds(1), false, false},
      {Kind::Unknown, seconds(60), true, false},
      {Kind::Unknown, seconds(120), true, true},
      {Kind::Unit, nanoseconds(-1), false, false},
  };
  const auto read = read_time_options_from(false, lookup_in({}));
  ASSERT_TRUE(read.ok());
  // Refers into `read`, which must therefore outlive the loop.
  const TimeOptions& options = read.value();
  for (const Case& c : cases) {
    TestDescriptor desc;
    desc.test_kind = c.kind;
    EXPECT_EQ(reaches_warn(options, desc, c.time), c.warn)
        << static_cast<int>(c.kind) << " " << c.time.count() << "ns";
    EXPECT_EQ(reaches_critical(options, desc, c.time), c.critical)
        << static_cast<int>(c.kind) << " " << c.time.count() << "ns";
  }
}

TEST(Timing, ComparisonsAreExactOverTheWholeRange) {
  constexpr auto kLongest = nanoseconds::max();  // 9223372036854775807 ns
  struct Case {
    nanoseconds time;
    std::uint64_t limit_ms;
    bool reaches;
  };
  // A limit can't simply be turned into 64-bit nanoseconds: kMaxMs times 1,000,000 overflows. The
  // last row guards two other shortcuts: -1 ns cast to unsigned would become huge, and divided
  // down to whole milliseconds it would become 0, so either would wrongly reach a limit of 0.
  const std::vector<Case> cases = {
      {kLongest, kMaxMs, false},
      {kLongest, 9'223'372'036'854u, true},   // 9223372036854000000 ns <= longest
      {kLongest, 9'223'372'036'855u, false},  // 9223372036855000000 ns > longest
      {nanoseconds(0), 0, true},
      {nanoseconds(0), 1, false},
      {nanoseconds(999'999), 1, false},
      {nanoseconds(1'000'000), 1, true},
      {nanoseconds(-1), 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_reaches(c.time, LimitDuration(c.limit_ms)), c.reaches)
        << c.time.count() << "ns against " << c.limit_ms << "ms";
    TimeOptions options;
    // The same comparison again through the options: the tested limit is integration's warn and
    // unit's critical. The other half of each pair is kMaxMs or 0, which keeps warn no greater
    // than critical.
    options.integration = ms(c.limit_ms, kMaxMs);
    options.unit = ms(0, c.limit_ms);
    TestDescriptor desc;
    desc.test_kind = Kind::Integration;
    EXPECT_EQ(reaches_warn(options, desc, c.time), c.reaches);
    desc.test_kind = Kind::Unit;
    EXPECT_EQ(reaches_critical(options, desc, c.time), c.reaches);
  }
}

}  // namespace
}  // namespace runner
