// Quoting a Windows command line so that the child's C runtime reads back
// exactly the arguments given (the process tests check it with a real
// child on Windows).
#include "platform/windows_command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowsCommandLine, QuotesEachArgumentByTheCRuntimeRules) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      // Backslashes are literal unless a quotation mark follows them...
      {"C:\\dir\\file", "C:\\dir\\file"},
      {"trail\\", "trail\\"},
      // ...then they double, and before the closing mark too.
      {"dir with space\\", "\"dir with space\\\\\""},
      {"two\\\\ end\\\\", "\"two\\\\ end\\\\\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"\\\"", "\"\\\\\\\"\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, TheProgramBetweenQuotationMarksThenTheArguments) {
  EXPECT_EQ(platform::windows_command_line("C:\\Program Files\\vesk.exe", {"send", "", "a b"}),
            "\"C:\\Program Files\\vesk.exe\" send \"\" \"a b\"");
  EXPECT_EQ(platform::windows_command_line("x.exe", {}), "\"x.exe\"");
}

// Whatever the quoting wrote reads back as the same arguments.
TEST(WindowsCommandLine, SplittingReadsBackWhatTheQuotingWrote) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"send", "ch", "alice"},
      {"", "a b", "tab\there", "say \"hi\"", "\"", "\\\"", "a\\\"b"},
      {"dir with space\\", "two\\ end\\\\", "C:\\dir\\file", "trail\\", "caf\xC3\xA9"},
  };
  for (const std::vector<std::string>& args : lists) {
    const std::string program = "C:\\Program Files\\run\\tool.exe";
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(platform::split_windows_command_line(platform::windows_command_line(program, args)),
              expected);
  }
}

// Command lines that people and other programs write.
TEST(WindowsCommandLine, SplitsByTheCRuntimeRules) {
  struct Case {
    std::string line;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"vesk.exe", {"vesk.exe"}},
      {"vesk.exe  send\tch   ", {"vesk.exe", "send", "ch"}},
      // The program: quoted or up to a blank, backslashes as they are.
      {"\"C:\\a b\\x.exe\" y", {"C:\\a b\\x.exe", "y"}},
      {"C:\\dir\\x.exe\\ y", {"C:\\dir\\x.exe\\", "y"}},
      // Quoted parts, within an argument too.
      {"x \"a b\" c\"d e\"f", {"x", "a b", "cd ef"}},
      {"x \"\" \"unclosed arg", {"x", "", "unclosed arg"}},
      // Two quotation marks inside a quoted part stand for one.
      {"x \"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
      // Backslashes count only before a quotation mark.
      {"x a\\b a\\\\b", {"x", "a\\b", "a\\\\b"}},
      {"x a\\\"b", {"x", "a\"b"}},
      {"x a\\\\\"b c\"", {"x", "a\\b c"}},
      {"x a\\\\\\\"b", {"x", "a\\\"b"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::split_windows_command_line(c.line), c.arguments) << c.line;
}

}  // namespace
