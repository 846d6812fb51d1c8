// What a run or a listing is asked to do: the command line turned into one
// read-only record. The command line (cli/) makes it; the run loop, list
// mode and the reports read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/settings.hpp"
#include "runner/timing.hpp"

namespace runner {

enum class IgnoredMode { Respect, Include, Only };
enum class ColorChoice { Auto, Always, Never };

// A report written to a file besides the console's.
struct ReportFile {
  std::string format;  // a name from the format table
  std::string path;    // UTF-8
};

// Each selected test run `count` times, every run an instance of its own.
struct Repeat {
  std::size_t count = 1;
  // The first failure stops the starting of further instances.
  bool until_fail = false;
};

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
  std::string format = "pretty";            // a name from the format table
  std::optional<std::size_t> test_threads;  // never 0
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::string> logfile;
  std::vector<ReportFile> report_files;
  std::optional<TimeOptions> time_options;
  bool fail_fast = false;
  std::optional<Repeat> repeat;
};

}  // namespace runner
