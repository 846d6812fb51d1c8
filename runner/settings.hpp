// The environment settings the runner reads, taken once at the process
// entry into one record and handed down from there. Each value is kept raw:
// it is parsed and judged by the part that uses it, when it uses it, so a
// bad value matters only in the runs that need it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

inline constexpr const char* kAllowUnstableSetting = "RUNNER_ALLOW_UNSTABLE";
inline constexpr const char* kNoCaptureSetting = "RUNNER_NOCAPTURE";
inline constexpr const char* kShuffleSetting = "RUNNER_SHUFFLE";
inline constexpr const char* kShuffleSeedSetting = "RUNNER_SHUFFLE_SEED";
inline constexpr const char* kTestThreadsSetting = "RUNNER_TEST_THREADS";
// The stack size of every thread the runner starts, in bytes.
inline constexpr const char* kMinStackSetting = "RUNNER_MIN_STACK";
inline constexpr const char* kBacktraceSetting = "RUNNER_BACKTRACE";
// Time limits per test kind ("WARN_MS,CRITICAL_MS").
inline constexpr const char* kUnitTimeSetting = "RUNNER_TIME_UNIT";
inline constexpr const char* kIntegrationTimeSetting = "RUNNER_TIME_INTEGRATION";
inline constexpr const char* kDocTestTimeSetting = "RUNNER_TIME_DOCTEST";
// A second report written to a file ("FORMAT:PATH").
inline constexpr const char* kReportFileSetting = "RUNNER_REPORT_FILE";
// Each selected test run several times ("COUNT" or "until-fail:COUNT").
inline constexpr const char* kRepeatSetting = "RUNNER_REPEAT";
// The terminal the console report colors through.
inline constexpr const char* kTermSetting = "TERM";
inline constexpr const char* kMsysconSetting = "MSYSCON";
// Splitting a run across machines: Bazel's names, and the runner's own for
// other CI systems (these win when both pairs are present).
inline constexpr const char* kBazelTotalShardsSetting = "TEST_TOTAL_SHARDS";
inline constexpr const char* kBazelShardIndexSetting = "TEST_SHARD_INDEX";
inline constexpr const char* kTotalShardsSetting = "RUNNER_TOTAL_SHARDS";
inline constexpr const char* kShardIndexSetting = "RUNNER_SHARD_INDEX";
// Touched when sharding is in force, to tell Bazel the runner shards.
inline constexpr const char* kShardStatusFileSetting = "TEST_SHARD_STATUS_FILE";
// The JUnit report of the run, besides the console report.
inline constexpr const char* kXmlOutputFileSetting = "XML_OUTPUT_FILE";
// Present while the runner runs; still there after a crash.
inline constexpr const char* kPrematureExitFileSetting = "TEST_PREMATURE_EXIT_FILE";
// Where temporary directories go instead of the system's.
inline constexpr const char* kTestTmpdirSetting = "TEST_TMPDIR";

// Every setting the record takes; a setting missing here reads as absent.
inline constexpr std::array kKnownSettings = {
    kAllowUnstableSetting, kNoCaptureSetting,         kShuffleSetting,
    kShuffleSeedSetting,   kTestThreadsSetting,       kMinStackSetting,
    kBacktraceSetting,     kUnitTimeSetting,          kIntegrationTimeSetting,
    kDocTestTimeSetting,   kReportFileSetting,        kTermSetting,
    kMsysconSetting,       kBazelTotalShardsSetting,  kBazelShardIndexSetting,
    kTotalShardsSetting,   kShardIndexSetting,        kShardStatusFileSetting,
    kXmlOutputFileSetting, kPrematureExitFileSetting, kTestTmpdirSetting,
    kRepeatSetting,
};

// The raw bytes of a setting, or nothing when it is absent.
using SettingLookup = std::function<std::optional<std::string>(const char* name)>;

class Settings {
 public:
  // No setting at all.
  Settings() = default;
  // Each known setting looked up once, now.
  static Settings from_lookup(
      const std::function<std::optional<std::string>(std::string_view)>& lookup);

  // The raw bytes of a known setting, or nothing when it is absent.
  std::optional<std::string> raw(std::string_view name) const;
  // A lookup over this record, for the parts that take one.
  SettingLookup lookup() const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// The setting's value when it is present and valid UTF-8; a value that is
// not valid text counts as absent.
std::optional<std::string> text_setting(const SettingLookup& lookup, const char* name);
std::optional<std::string> text_setting(const Settings& settings, const char* name);

}  // namespace runner
