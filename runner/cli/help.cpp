// The option table and the help text built from it.
#include <cstdio>

#include "runner/cli/option_table.hpp"
#include "runner/cli/options.hpp"

namespace runner {
namespace {

// Descriptions start at this column; an entry whose option part reaches it
// continues on the next line.
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kDescriptionWidth = 54;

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

constexpr std::string_view kGeneralText =
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag, or by setting the\n"
    "RUNNER_NOCAPTURE environment variable to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    `RUNNER_TEST(name)` - makes the function a test; the function takes no\n"
    "                          arguments. Attributes go before the name, as in\n"
    "                          RUNNER_TEST(runner::ignore(\"slow\"), my_test).\n"
    "    `RUNNER_BENCH(name)` - makes the function a benchmark; the function\n"
    "                           receives the benchmark timer, a runner::Bencher&\n"
    "                           named `bencher`.\n"
    "    `runner::should_panic` - an attribute of RUNNER_TEST: the test passes\n"
    "                             only if its body raises a failure (a failed\n"
    "                             assertion or runner::fail). With\n"
    "                             runner::should_panic(\"text\") the failure text\n"
    "                             must also contain \"text\".\n"
    "    `runner::ignore` - an attribute of RUNNER_TEST: the test is skipped in\n"
    "                       normal runs; runner::ignore(\"reason\") also says why.\n"
    "                       Running with --ignored or --include-ignored will run\n"
    "                       these tests.\n";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace

const std::array<OptionSpec, kOptionCount>& option_table() {
  return kTable;
}

std::vector<std::string> wrap_description(std::string_view description, std::size_t width) {
  std::vector<std::string> rows;
  std::string_view rest = trim(description);
  while (true) {
    const std::size_t end_of_line = rest.find('\n');
    const std::string_view line = rest.substr(0, end_of_line);
    std::string row;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && is_space(line[i]))
        ++i;
      std::size_t j = i;
      while (j < line.size() && !is_space(line[j]))
        ++j;
      if (j == i)
        break;
      const std::string_view word = line.substr(i, j - i);
      if (row.empty()) {
        row = word;
      } else if (row.size() + 1 + word.size() <= width) {
        row += ' ';
        row += word;
      } else {
        rows.push_back(std::move(row));
        row = word;
      }
      i = j;
    }
    if (!row.empty())
      rows.push_back(std::move(row));
    if (end_of_line == std::string_view::npos)
      break;
    rest.remove_prefix(end_of_line + 1);
  }
  return rows;
}

std::string help_entry(const OptionSpec& spec) {
  std::string entry = "    ";
  if (spec.letter != '\0') {
    entry += '-';
    entry += spec.letter;
    entry += spec.long_name.empty() ? " " : ", ";
  } else {
    entry += "    ";
  }
  if (!spec.long_name.empty()) {
    entry += "--";
    entry += spec.long_name;
    entry += ' ';
  }
  entry += spec.value_name;
  if (entry.size() >= kDescriptionColumn) {
    entry += '\n';
    entry.append(kDescriptionColumn, ' ');
  } else {
    entry.resize(kDescriptionColumn, ' ');
  }
  const std::string row_break = "\n" + std::string(kDescriptionColumn, ' ');
  const std::vector<std::string> rows = wrap_description(spec.description, kDescriptionWidth);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0)
      entry += row_break;
    entry += rows[i];
  }
  return entry;
}

std::string help_text(const std::string& program_name) {
  std::string text = "Usage: " + program_name + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionSpec& spec : kTable) {
    if (spec.hidden)
      continue;
    text += help_entry(spec);
    text += '\n';
  }
  text += "\n\n";
  text += kGeneralText;
  return text;
}

}  // namespace runner
