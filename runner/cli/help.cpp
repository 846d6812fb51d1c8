// The help text: the general text and one entry per listed option.
#include <cstdio>

#include "runner/cli/help.hpp"
#include "runner/cli/option_table.hpp"

namespace runner {
namespace {

// Descriptions start at this column; an entry whose option part reaches it
// continues on the next line.
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kDescriptionWidth = 54;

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
  for (const OptionSpec& spec : option_table()) {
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
