// The runner's command line turned into one read-only record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/timing.hpp"

namespace runner {

enum class IgnoredMode { Respect, Include, Only };
enum class ColorChoice { Auto, Always, Never };
enum class OutputFormat { Pretty, Terse, Json, Junit };

// Environment settings that feed options.
inline constexpr const char* kAllowUnstableSetting = "RUNNER_ALLOW_UNSTABLE";
inline constexpr const char* kNoCaptureSetting = "RUNNER_NOCAPTURE";
inline constexpr const char* kShuffleSetting = "RUNNER_SHUFFLE";
inline constexpr const char* kShuffleSeedSetting = "RUNNER_SHUFFLE_SEED";

struct RunnerOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool filter_exact = false;
  std::vector<std::string> skip;
  IgnoredMode run_ignored = IgnoredMode::Respect;
  bool exclude_expected_failures = false;
  bool run_tests = true;
  bool bench_benchmarks = false;
  bool nocapture = false;
  bool show_output = false;
  ColorChoice color = ColorChoice::Auto;
  OutputFormat format = OutputFormat::Pretty;
  std::optional<std::size_t> test_threads;  // never 0
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::string> logfile;
  std::optional<TimeOptions> time_options;
  bool fail_fast = false;
};

struct HelpShown {};
struct CommandLineError {
  std::string message;  // what follows "error: "
};
using ParseResult = std::variant<RunnerOptions, HelpShown, CommandLineError>;

// `arguments` is the full argument list, the program name first. Help is
// printed to standard output before HelpShown is returned. Bad environment
// settings (shuffle seed, time limits) are internal failures of the runner.
ParseResult parse_command_line(const std::vector<std::string>& arguments);

// The help text for a program name.
std::string help_text(const std::string& program_name);

}  // namespace runner
