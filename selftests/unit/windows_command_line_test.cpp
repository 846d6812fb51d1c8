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

}  // namespace
