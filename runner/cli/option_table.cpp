// The option table: every option the command line accepts, in the order
// the help text lists them.
#include "runner/cli/option_table.hpp"

namespace runner {
namespace {

// The lines shared by --report-time and --ensure-time that name the
// settings read by read_time_options_from.
#define RUNNER_TIME_SETTING_LINES                       \
  "`RUNNER_TIME_UNIT`, `RUNNER_TIME_INTEGRATION` and\n" \
  "`RUNNER_TIME_DOCTEST` environment variables.\n"

constexpr std::array<OptionSpec, kOptionCount> kTable = {{
    {OptionId::IncludeIgnored, '\0', "include-ignored", "", "Run ignored and not ignored tests",
     false, false},
    {OptionId::Ignored, '\0', "ignored", "", "Run only ignored tests", false, false},
    {OptionId::ForceRunInProcess, '\0', "force-run-in-process", "",
     "Run tests inside the runner's own process even when the program is built to abort "
     "instead of unwinding on a failure",
     false, false},
    {OptionId::ExcludeShouldPanic, '\0', "exclude-should-panic", "",
     "Leave out tests marked runner::should_panic", false, false},
    {OptionId::Test, '\0', "test", "", "Run tests and not benchmarks", false, false},
    {OptionId::Bench, '\0', "bench", "", "Run benchmarks instead of tests", false, false},
    {OptionId::List, '\0', "list", "", "List all tests and benchmarks", false, false},
    {OptionId::FailFast, '\0', "fail-fast", "", "Don't start new tests after the first failure",
     false, false},
    {OptionId::Help, 'h', "help", "", "Display this message", false, false},
    {OptionId::Logfile, '\0', "logfile", "PATH", "Write logs to the specified file (deprecated)",
     false, false},
    {OptionId::NoCapture, '\0', "no-capture", "",
     "don't capture stdout/stderr of each task, allow printing directly", false, false},
    {OptionId::TestThreads, '\0', "test-threads", "n_threads",
     "Number of threads used for running tests in parallel", false, false},
    {OptionId::Skip, '\0', "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)", true, false},
    {OptionId::Quiet, 'q', "quiet", "",
     "Display one character per test instead of one line. Alias to --format=terse", false, false},
    {OptionId::Exact, '\0', "exact", "", "Exactly match filters rather than by substring", false,
     false},
    {OptionId::Color, '\0', "color", "auto|always|never",
     "Configure coloring of output:\n"
     "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "always = always colorize output;\n"
     "never  = never colorize output;\n",
     false, false},
    {OptionId::Format, '\0', "format", "pretty|terse|json|junit",
     "Configure formatting of output:\n"
     "pretty = Print verbose output;\n"
     "terse  = Display one character per test;\n"
     "json   = Output a json document;\n"
     "junit  = Output a JUnit document",
     false, false},
    {OptionId::ShowOutput, '\0', "show-output", "", "Show captured stdout of successful tests",
     false, false},
    {OptionId::Unstable, 'Z', "", "unstable-options",
     "Unlock options that are still experimental (only when RUNNER_ALLOW_UNSTABLE is set):\n"
     "unstable-options = Allow use of experimental features",
     false, false},
    {OptionId::ReportTime, '\0', "report-time", "",
     "Show execution time of each test.\n"
     "\n"
     "Threshold values for colorized output can be configured via\n" RUNNER_TIME_SETTING_LINES "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
     "is 0.5 seconds, and the critical time is 2 seconds.\n"
     "\n"
     "Not available for --format=terse",
     false, false},
    {OptionId::EnsureTime, '\0', "ensure-time", "",
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "Threshold values for this option can be configured via\n" RUNNER_TIME_SETTING_LINES "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
     false, false},
    {OptionId::Shuffle, '\0', "shuffle", "", "Run tests in random order", false, false},
    {OptionId::ShuffleSeed, '\0', "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED", false, false},
    {OptionId::NoCaptureAlias, '\0', "nocapture", "", "Deprecated, use `--no-capture`", false,
     true},
}};

#undef RUNNER_TIME_SETTING_LINES

constexpr bool table_is_indexed_by_id() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i)
      return false;
  }
  return true;
}
static_assert(table_is_indexed_by_id(), "option table rows must follow OptionId order");

}  // namespace

const std::array<OptionSpec, kOptionCount>& option_table() {
  return kTable;
}

}  // namespace runner
