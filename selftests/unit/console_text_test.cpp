// Text for standard output and standard error: bytes unchanged for files
// and pipes; on a Windows console, whole characters in the console's own
// code page, which no program of ours changes.
#include "platform/console_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/file_io.hpp"
#include "platform/path_text.hpp"
#include "platform/temp_dir.hpp"

#if defined(_WIN32)
#include "platform/terminal_session_windows.hpp"
#endif

namespace {

using namespace std::chrono_literals;

TEST(ConsoleText, AFileGetsTheBytesUnchangedEvenACharacterSplitBetweenWrites) {
  auto dir = platform::TempDir::create("console_text_test_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  const auto path = dir.value().path() / "out";
  std::FILE* file = platform::open_c_stream(path, "wb");
  ASSERT_NE(file, nullptr);
  for (const char* piece : {"gr\xC3", "\xBC\xC3",
                            "\x9F"
                            "e \xE2\x9C",
                            "\x93 \xFF!"})
    EXPECT_TRUE(platform::write_text(file, piece).ok());
  EXPECT_EQ(std::fclose(file), 0);
  auto written = platform::read_file(path);
  ASSERT_TRUE(written.ok()) << written.error().description;
  EXPECT_EQ(written.value(),
            "gr\xC3\xBC\xC3\x9F"
            "e \xE2\x9C\x93 \xFF!");
}

#if defined(_WIN32)
// The console renders what it is given as UTF-8 with its control sequences
// in between; the texts here are short enough to stay on one line.
platform::Command test_child(std::vector<std::string> actions) {
  platform::Command command;
  command.program = platform::path_from_utf8(TEST_CHILD);
  command.args = std::move(actions);
  return command;
}

TEST(ConsoleText, AConsoleShowsWholeCharactersAndKeepsItsCodePage) {
  auto console = platform::PseudoConsole::open(test_child({"sleep", "600000"}));
  ASSERT_TRUE(console.ok()) << console.error().description;
  const unsigned code_page = console.value().output_code_page();
  ASSERT_NE(code_page, 65001u) << "the console is in UTF-8 already: a changed code page would "
                                  "not show";
  auto child = console.value().spawn(
      test_child({"out",
                  "out: gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x9C\x93|",
                  "err", "err: \xCE\xA9mega|", "bytewise", "split: \xC3\xBC\xE2\x9C\x93 \xCE\xA9|",
                  "sleep", "600000"}));
  ASSERT_TRUE(child.ok()) << child.error().description;
  const std::string shown = console.value().shown_once_it_holds("\xCE\xA9|", 60s);
  EXPECT_NE(shown.find("out: gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x9C\x93|"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("err: \xCE\xA9mega|"), std::string::npos) << shown;
  EXPECT_NE(shown.find("split: \xC3\xBC\xE2\x9C\x93 \xCE\xA9|"), std::string::npos) << shown;
  // Asked while the program still runs: restoring the code page when it
  // ends would come too late for any other program in the console, and
  // never happens when it is terminated.
  EXPECT_EQ(console.value().output_code_page(), code_page);
  EXPECT_TRUE(child.value().kill().ok());
  EXPECT_TRUE(child.value().wait().ok());
  EXPECT_EQ(console.value().output_code_page(), code_page);
}
#endif

}  // namespace
