// Time limits per test kind, the settings that change them, and the
// comparisons the reports and the time check use.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/result.hpp"

#include "runner/records.hpp"
#include "runner/settings.hpp"

namespace runner {

// Limits are whole milliseconds, and a setting may ask for any of the 2^64
// of them; a signed nanosecond count cannot hold the top of that range, so
// the limits keep the milliseconds exactly and are compared without
// converting them to nanoseconds.
using LimitDuration = std::chrono::duration<std::uint64_t, std::milli>;

struct TimeLimits {
  LimitDuration warn{};
  LimitDuration critical{};
};

// The limits of each kind when no setting changes them.
inline constexpr TimeLimits kDefaultUnitLimits{LimitDuration(50), LimitDuration(100)};
inline constexpr TimeLimits kDefaultIntegrationLimits{LimitDuration(500), LimitDuration(1000)};
inline constexpr TimeLimits kDefaultDocTestLimits{LimitDuration(500), LimitDuration(1000)};
inline constexpr TimeLimits kUnknownKindLimits{LimitDuration(60'000), LimitDuration(120'000)};

// A default-made TimeOptions holds the default limits.
struct TimeOptions {
  bool fail_on_critical = false;
  TimeLimits unit = kDefaultUnitLimits;
  TimeLimits integration = kDefaultIntegrationLimits;
  TimeLimits doc_test = kDefaultDocTestLimits;
};

TimeLimits default_limits(Kind kind);
TimeLimits limits_for(const TimeOptions& options, Kind kind);

// The message of the first bad time setting.
struct TimeSettingError {
  std::string message;
};

// Reads the three settings through `lookup`; the first bad value is the
// error.
platform::Result<TimeOptions, TimeSettingError> read_time_options_from(bool fail_on_critical,
                                                                       const SettingLookup& lookup);

// True when `time` is at least `limit` (both bounds of the levels are
// inclusive). Exact over the whole range of both types.
bool time_reaches(Duration time, LimitDuration limit);

bool reaches_warn(const TimeOptions& options, const TestDescriptor& desc, Duration time);
bool reaches_critical(const TimeOptions& options, const TestDescriptor& desc, Duration time);

}  // namespace runner
