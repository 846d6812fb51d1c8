/*
 * Turns the time settings into warn and critical limits per test kind, and compares measured times
 * with them. Reading starts from the defaults in TimeOptions, replaces a kind's pair when its
 * setting is present, and stops at the first malformed one. The later checks pick the pair by the
 * test's kind and go through one overflow-free comparison.
 */
#include "runner/timing.hpp"

#include <limits>
#include <optional>
#include <string_view>

#include "runner/decimal.hpp"

namespace runner {
namespace {

TimeLimits limits_of(std::uint64_t warn_ms, std::uint64_t critical_ms) {
  return {LimitDuration(warn_ms), LimitDuration(critical_ms)};
}

// One setting: the defaults of its kind when it is absent (or not valid
// text), else "WARN,CRITICAL" in milliseconds.
platform::Result<TimeLimits, TimeSettingError> read_limits(const SettingLookup& lookup,
                                                           const char* name, Kind kind) {
  const std::optional<std::string> value = text_setting(lookup, name);
  if (!value)
    return default_limits(kind);

  const std::string_view text = *value;
  const std::size_t comma = text.find(',');
  // Only the first comma splits: "1,2,3" gives "1" and "2,3", and the second part goes to the
  // number parser whole.
  if (comma == std::string_view::npos) {
    return TimeSettingError{std::string("Duration variable ") + name +
                            " expected to have 2 numbers separated by comma, but got " + *value};
  }
  std::uint64_t numbers[2] = {0, 0};
  const std::string_view parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    const auto parsed = parse_decimal(parts[i], std::numeric_limits<std::uint64_t>::max());
    if (parsed) {
      numbers[i] = parsed.value();
    } else {
      return TimeSettingError{std::string("Duration value in variable ") + name +
                              " is expected to be a number, but got " + std::string(parts[i])};
    }
  }
  // Equal limits pass: "500,500" is accepted, "600,500" is an error.
  if (numbers[0] > numbers[1]) {
    return TimeSettingError{
        "Test execution warn time should be less or equal to the critical time"};
  }
  return limits_of(numbers[0], numbers[1]);
}

}  // namespace

// The defaults are the initial values of a fresh TimeOptions, so they are kept in one place.
TimeLimits default_limits(Kind kind) {
  return limits_for(TimeOptions{}, kind);
}

TimeLimits limits_for(const TimeOptions& options, Kind kind) {
  switch (kind) {
    case Kind::Unit:
      return options.unit;
    case Kind::Integration:
      return options.integration;
    case Kind::DocTest:
      return options.doc_test;
    // No option covers this kind, so its limits stay fixed whatever the settings say.
    case Kind::Unknown:
      break;
  }
  return kUnknownKindLimits;
}

platform::Result<TimeOptions, TimeSettingError> read_time_options_from(
    bool fail_on_critical, const SettingLookup& lookup) {
  TimeOptions options;
  options.fail_on_critical = fail_on_critical;
  // A row ties a setting to the kind that supplies its fallback and to the field it fills; the two
  // must name the same kind.
  const struct {
    const char* name;
    Kind kind;
    TimeLimits TimeOptions::*field;
  } settings[] = {
      {kUnitTimeSetting, Kind::Unit, &TimeOptions::unit},
      {kIntegrationTimeSetting, Kind::Integration, &TimeOptions::integration},
      {kDocTestTimeSetting, Kind::DocTest, &TimeOptions::doc_test},
  };
  for (const auto& setting : settings) {
    auto limits = read_limits(lookup, setting.name, setting.kind);
    // Returns before the remaining settings are read, so a caller gets complete options or one
    // error.
    if (!limits)
      return std::move(limits).error();
    options.*setting.field = limits.value();
  }
  return options;
}

// A time equal to the limit counts as reached. 1,999,999 ns is 1 whole millisecond: it reaches a
// limit of 1 but not of 2. A limit of 0 is reached even by a time of 0.
bool time_reaches(Duration time, LimitDuration limit) {
  if (time.count() < 0)
    return false;  // limits are never negative
  // ns >= ms * 10^6 exactly when floor(ns / 10^6) >= ms, because the right
  // side is a whole number of milliseconds; no product can overflow.
  const auto whole_ms = static_cast<std::uint64_t>(time.count()) / 1'000'000u;
  return whole_ms >= limit.count();
}

bool reaches_warn(const TimeOptions& options, const TestDescriptor& desc, Duration time) {
  return time_reaches(time, limits_for(options, desc.test_kind).warn);
}

bool reaches_critical(const TimeOptions& options, const TestDescriptor& desc, Duration time) {
  return time_reaches(time, limits_for(options, desc.test_kind).critical);
}

}  // namespace runner
