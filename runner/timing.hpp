// Time limits per test kind, the settings that change them, and the
// comparisons the reports and the time check use.
#pragma once

#include <chrono>

#include "runner/records.hpp"

namespace runner {

struct TimeLimits {
  Duration warn{};
  Duration critical{};
};

struct TimeOptions {
  bool fail_on_critical = false;
  TimeLimits unit;
  TimeLimits integration;
  TimeLimits doc_test;
};

// Environment settings that change the limits ("WARN_MS,CRITICAL_MS").
inline constexpr const char* kUnitTimeSetting = "RUNNER_TIME_UNIT";
inline constexpr const char* kIntegrationTimeSetting = "RUNNER_TIME_INTEGRATION";
inline constexpr const char* kDocTestTimeSetting = "RUNNER_TIME_DOCTEST";

TimeLimits default_limits(TestKind kind);
TimeLimits limits_for(const TimeOptions& options, TestKind kind);

// Reads the three settings; a bad value is an internal failure of the
// runner on the calling thread (failure report, exit status 101).
TimeOptions read_time_options(bool fail_on_critical);

bool reaches_warn(const TimeOptions& options, const TestDescriptor& desc, Duration time);
bool reaches_critical(const TimeOptions& options, const TestDescriptor& desc, Duration time);

}  // namespace runner
