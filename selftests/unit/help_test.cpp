// The help text, byte for byte, and the layout rules it is built with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/cli/help.hpp"
#include "runner/cli/option_table.hpp"

namespace runner {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The golden file was written by hand from the layout rules, not from the
// program's output.
TEST(Help, MatchesTheGoldenTextByteForByte) {
  const std::string expected = read_file(PROJECT_SOURCE_DIR "/selftests/unit/golden/help.txt");
  const std::string actual = help_text("prog");
  const auto expected_lines = lines_of(expected);
  const auto actual_lines = lines_of(actual);
  for (std::size_t i = 0; i < std::min(expected_lines.size(), actual_lines.size()); ++i) {
    if (expected_lines[i] != actual_lines[i]) {
      ADD_FAILURE() << "first difference at line " << i + 1 << "\nexpected: [" << expected_lines[i]
                    << "]\n  actual: [" << actual_lines[i] << "]";
      break;
    }
  }
  EXPECT_EQ(actual, expected);
}

// The whole text is the golden's; the program's name is what the caller gives.
TEST(Help, UsageLineNamesTheProgramAsGiven) {
  EXPECT_EQ(help_text("/usr/bin/my tests")
                .rfind("Usage: /usr/bin/my tests [OPTIONS] [FILTERS...]\n\nOptions:\n    ", 0),
            0u);
}

// The table's own entries are in the golden; these are the layout's edges.
TEST(Help, EntriesFollowTheColumnLayout) {
  // An option with a letter and no long name gets a single space after it.
  const OptionSpec letter_only{OptionId::Unstable, 'Z', "", "x", "Text", false, false};
  EXPECT_EQ(help_entry(letter_only), "    -Z x                Text");
  // 24 characters exactly is already too long for the first line.
  const OptionSpec exactly_24{OptionId::List, '\0', "abcdefghijklm", "", "Text", false, false};
  EXPECT_EQ(help_entry(exactly_24), "        --abcdefghijklm \n                        Text");
  const OptionSpec just_under{OptionId::List, '\0', "abcdefghijkl", "", "Text", false, false};
  EXPECT_EQ(help_entry(just_under), "        --abcdefghijkl  Text");
}

TEST(Help, DescriptionsWrapGreedilyPerLine) {
  struct Case {
    std::string description;
    std::size_t width;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 13, {"one two three"}},
      {"one two three", 12, {"one two", "three"}},
      {"  one \t  two  ", 54, {"one two"}},
      {"a\n\n   \nb", 54, {"a", "b"}},
      {"first line\nsecond", 54, {"first line", "second"}},
      {"averyveryverylongword x", 5, {"averyveryverylongword", "x"}},
      {"x averyveryverylongword y", 5, {"x", "averyveryverylongword", "y"}},
      {"", 54, {}},
      {" \n \n", 54, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_description(c.description, c.width), c.rows) << "[" << c.description << "]";
  }
}

}  // namespace
}  // namespace runner
