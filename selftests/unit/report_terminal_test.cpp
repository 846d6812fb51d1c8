// Terminals that color single words: the capability terminal (escape
// sequences from a description) and the attribute console (text attributes),
// and the arithmetic of console attributes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console_attributes.hpp"
#include "report_fixtures.hpp"
#include "runner/report/pretty_report.hpp"
#include "runner/report/terminal.hpp"

namespace {

using report_test::CapturedFile;
using report_test::readable_description;
using report_test::test_named;
using runner::CapabilityTerminal;
using runner::TerminalDescription;

// Writes the word "w" in the given color through a capability terminal and returns the bytes that
// reached the file. The description is taken by value, so a test can go on changing its own copy
// between calls. With the readable descriptions, "<N>" marks the foreground sequence and "</>" the
// reset.
std::string colored_word(TerminalDescription description, unsigned color) {
  CapturedFile out;
  // The stream and its terminal are given the same file, so sequences and text end up in one
  // order. `out` is declared first and so outlives both.
  runner::ReportStream stream =
      out.stream(std::make_unique<CapabilityTerminal>(out.file(), std::move(description)));
  EXPECT_FALSE(stream.colored("w", color, true));
  return out.flushed();
}

// With 8 colors, color 9 is out of range and falls back to 9 - 8 = 1. Color 16 has no such
// fallback and is dropped, but the reset is still written after the word, as it is for a terminal
// with no colors at all.
TEST(CapabilityTerminal, ForegroundAndBrightFallback) {
  struct Case {
    int colors;
    unsigned color;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {8, 1, "<1>w</>"},       {8, 9, "<1>w</>"},  // bright red shown as red on an 8-color terminal
      {16, 9, "<9>w</>"},                          // and as itself where there are 16
      {8, 16, "w</>"},                             // unsupported colors are dropped
      {256, 200, "<200>w</>"}, {0, 2, "w</>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colored_word(readable_description(c.colors), c.color), c.expected)
        << c.colors << " " << c.color;
  }
}

// Without `setab` the count is 0 although `colors` still says 8 and `setaf` is still set, so color
// 2 is dropped as out of range. A negative `colors` also counts as 0 and must not turn into a huge
// unsigned number.
TEST(CapabilityTerminal, ColorCountNeedsBothForegroundAndBackground) {
  TerminalDescription no_background = readable_description(8);
  no_background.setab.reset();
  EXPECT_EQ(no_background.color_count(), 0u);
  EXPECT_EQ(colored_word(no_background, 2), "w</>");
  TerminalDescription no_number = readable_description(8);
  no_number.colors = -1;
  EXPECT_EQ(no_number.color_count(), 0u);
  EXPECT_EQ(readable_description(256).color_count(), 256u);
}

// The capabilities are removed one at a time to show the order of preference: sgr0, then sgr, then
// op. `%p1%d` prints the first parameter, which is 0 for a reset, hence "(sgr0)" in the second
// result. With none of them left, the word keeps its color and nothing follows it.
TEST(CapabilityTerminal, ResetUsesTheFirstOfItsCapabilities) {
  TerminalDescription d = readable_description();
  d.sgr = "(sgr%p1%d)";
  d.op = "(op)";
  EXPECT_EQ(colored_word(d, 2), "<2>w</>");
  d.sgr0.reset();
  EXPECT_EQ(colored_word(d, 2), "<2>w(sgr0)");
  d.sgr.reset();
  EXPECT_EQ(colored_word(d, 2), "<2>w(op)");
  d.op.reset();
  EXPECT_EQ(colored_word(d, 2), "<2>w");
}

TEST(CapabilityTerminal, PaddingIsNotWritten) {
  TerminalDescription d = readable_description();
  d.sgr0 = "$<2>\x1b[m$<5.5*/>";
  EXPECT_EQ(colored_word(d, 2), "<2>w\x1b[m");
  EXPECT_EQ(runner::expand_capability("cost $5 $<x>", 0), "cost $5 $<x>");
}

// The description has 8 colors, so color 10 is shown as 10 - 8 = 2 and gives 32. The background
// sequence is expanded directly, since a colored word sets only the foreground.
TEST(CapabilityTerminal, MinttyDescription) {
  const TerminalDescription d = runner::mintty_description();
  EXPECT_EQ(d.color_count(), 8u);
  EXPECT_EQ(colored_word(d, runner::color::kRed), "\x1b[31mw\x1b[0m");
  EXPECT_EQ(colored_word(d, 10), "\x1b[32mw\x1b[0m");
  EXPECT_EQ(runner::expand_capability(*d.setab, 4), "\x1b[44m");
}

// The built-in description needs both a TERM value and MSYSCON equal to "mintty.exe": a null TERM
// gives nothing even with the right MSYSCON, and another MSYSCON value does not help an unknown
// TERM.
TEST(CapabilityTerminal, DescriptionFromTheEnvironment) {
  const char* unknown = "no-such-terminal-for-report-tests";
  EXPECT_FALSE(runner::terminal_description_for(nullptr, "mintty.exe"));
  EXPECT_FALSE(runner::terminal_description_for(unknown, nullptr));
  EXPECT_FALSE(runner::terminal_description_for(unknown, "xterm"));
  const auto mintty = runner::terminal_description_for(unknown, "mintty.exe");
  ASSERT_TRUE(mintty);
  // Comparing one capability is enough to tell that the built-in description was returned.
  EXPECT_EQ(mintty->setaf, runner::mintty_description().setaf);
}

// The result depends on the machine's terminal database, so the test is skipped where the entry is
// absent.
TEST(CapabilityTerminal, KnownDatabaseTerminalColorsResultWords) {
  const auto xterm = runner::lookup_terminal_description("xterm-256color");
  if (!xterm)
    GTEST_SKIP() << "the capability database has no xterm-256color";
  EXPECT_EQ(xterm->color_count(), 256u);
  // The database's description is preferred to the built-in one.
  const auto chosen = runner::terminal_description_for("xterm-256color", "mintty.exe");
  ASSERT_TRUE(chosen);
  // The built-in description has 8 colors, so a count of 256 shows that the database entry won
  // although MSYSCON names mintty.
  EXPECT_EQ(chosen->color_count(), 256u);

  CapturedFile out;
  // No test_started events are sent, so each whole line, name included, has to come from
  // test_finished.
  runner::PrettyReport report(out.stream(std::make_unique<CapabilityTerminal>(out.file(), *xterm)),
                              {.use_color = true, .is_multithreaded = true});
  ASSERT_FALSE(
      report.test_finished({test_named("a"), runner::TestOutcome::ok(), std::nullopt, ""}));
  ASSERT_FALSE(
      report.test_finished({test_named("b"), runner::TestOutcome::failed(), std::nullopt, ""}));
  EXPECT_EQ(out.flushed(),
            "test a ... \x1b[32mok\x1b(B\x1b[m\n"
            "test b ... \x1b[31mFAILED\x1b(B\x1b[m\n");
}

// Console attributes have blue in bit 0 and red in bit 2, the reverse of the color numbers, so red
// 1 becomes 4 and blue 4 becomes 1, while green stays 2. Yellow, red plus green, is 4 + 2 = 6.
// Brightness adds 8.
TEST(ConsoleAttributes, ColorBits) {
  // Color numbers black, red, green, yellow, blue, magenta, cyan, white.
  const std::vector<std::uint16_t> expected = {0, 4, 2, 6, 1, 5, 3, 7};
  for (unsigned n = 0; n < 8; ++n) {
    EXPECT_EQ(platform::color_attribute_bits(n), expected[n]) << n;
    EXPECT_EQ(platform::color_attribute_bits(n + 8), expected[n] + 8) << n + 8;
  }
  EXPECT_EQ(platform::color_attribute_bits(17), 4 + 8);  // taken mod 8, still bright
}

// Attributes that could not be read count as white on black, which is 0x07.
TEST(ConsoleAttributes, ColorsFromAttributesAndBack) {
  const platform::ConsoleColors unread = platform::colors_from_attributes(std::nullopt);
  EXPECT_EQ(unread.foreground, 7u);
  EXPECT_EQ(unread.background, 0u);
  EXPECT_EQ(platform::attributes_for(unread), 0x07);

  // Bright yellow (attribute 6 + 8) on blue (attribute 1).
  const platform::ConsoleColors read = platform::colors_from_attributes(0x1E);
  // The low four bits of 0x1E are 14 = 6 + 8, bright yellow, color 3 + 8 = 11. The high four bits
  // are 1, blue, color 4.
  EXPECT_EQ(read.foreground, 11u);
  EXPECT_EQ(read.background, 4u);
  // The other direction: foreground 1 is red, bits 4; background 15 is bright white, 7 + 8 = 15,
  // shifted into the high four bits.
  EXPECT_EQ(platform::attributes_for({platform::ConsoleColors{1, 15}}), 0xF4);
  // Converting there and back must lose nothing for any of the 256 byte values.
  for (std::uint16_t attributes = 0; attributes < 256; ++attributes) {
    EXPECT_EQ(platform::attributes_for(platform::colors_from_attributes(attributes)), attributes);
  }
}

// Records each attribute change with the bytes the file had received by then.
class FakeConsole : public platform::ConsoleTextAttributes {
 public:
  struct Change {
    std::uint16_t attributes;
    std::string flushed_before;
  };
  FakeConsole(std::optional<std::uint16_t> initial, const CapturedFile& out,
              std::vector<Change>& log)
      : initial_(initial), out_(out), log_(log) {}
  // Returns the initial value even after apply has been called, so the colors to restore do not
  // depend on the changes recorded here.
  std::optional<std::uint16_t> read() override { return initial_; }
  // The file's content is captured at the moment of the call, which lets a test check the order of
  // text and attribute changes. Applying never fails.
  std::error_code apply(std::uint16_t attributes) override {
    log_.push_back({attributes, out_.flushed()});
    return {};
  }

 private:
  std::optional<std::uint16_t> initial_;
  const CapturedFile& out_;
  std::vector<Change>& log_;
};

// Green replaces only the foreground: 0x1E keeps its blue background and becomes 0x12, and the
// reset brings back the whole 0x1E. When nothing could be read, the defaults are 0x07, so green is
// 0x02.
TEST(ConsoleAttributeTerminal, FlushesBeforeEachChangeAndResetsToTheDefaults) {
  struct Case {
    std::optional<std::uint16_t> initial;
    std::uint16_t green;
    std::uint16_t reset;
  };
  const std::vector<Case> cases = {
      {0x1E, 0x12, 0x1E},          // green on the console's blue, back to bright yellow
      {std::nullopt, 0x02, 0x07},  // unreadable: white on black
  };
  for (const Case& c : cases) {
    CapturedFile out;
    std::vector<FakeConsole::Change> log;
    runner::ReportStream stream = out.stream(std::make_unique<runner::ConsoleAttributeTerminal>(
        out.file(), std::make_unique<FakeConsole>(c.initial, out, log)));
    ASSERT_FALSE(stream.write("before "));
    ASSERT_FALSE(stream.colored("ok", runner::color::kGreen, true));
    // One change comes before the word and one after it. This is an ASSERT because the entries are
    // indexed next.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].attributes, c.green);
    // An attribute applies to whatever the console receives after the change, so text still held
    // in a buffer would take the wrong color. Hence the earlier text must be out before the first
    // change, and the word itself before the second.
    EXPECT_EQ(log[0].flushed_before, "before ");
    EXPECT_EQ(log[1].attributes, c.reset);
    EXPECT_EQ(log[1].flushed_before, "before ok");
    EXPECT_EQ(out.flushed(), "before ok");
  }
}

// With color off, not even the reset is applied, and the word is written as it is.
TEST(ConsoleAttributeTerminal, NotUsedWithoutColor) {
  CapturedFile out;
  std::vector<FakeConsole::Change> log;
  runner::ReportStream stream = out.stream(std::make_unique<runner::ConsoleAttributeTerminal>(
      out.file(), std::make_unique<FakeConsole>(0x07, out, log)));
  ASSERT_FALSE(stream.colored("ok", runner::color::kGreen, false));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(out.flushed(), "ok");
}

// Which terminal a report gets, from TERM, MSYSCON and the console.
TEST(TerminalChoice, DescriptionFirstThenAttributeConsoleThenNone) {
  const char* unknown = "no-such-terminal-anywhere";
  struct Case {
    const char* what;
    const char* term;
    const char* msyscon;
    bool console;
    const char* written;  // the green word, or "" when there is no terminal
    bool attributes_changed;
  };
  const std::vector<Case> cases = {
      // The built-in description of mintty, whatever the console.
      {"mintty", unknown, "mintty.exe", true, "\x1b[32mok\x1b[0m", false},
      // TERM unset: the capability terminal is not even looked for.
      {"no TERM", nullptr, "mintty.exe", true, "ok", true},
      {"unknown TERM", unknown, nullptr, true, "ok", true},
      {"no console", unknown, "xterm", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedFile out;
    std::vector<FakeConsole::Change> log;
    std::unique_ptr<platform::ConsoleTextAttributes> console;
    if (c.console)
      console = std::make_unique<FakeConsole>(0x07, out, log);
    // The console is handed over even when a description is found; the mintty case then expects no
    // attribute change from it.
    std::unique_ptr<runner::ReportTerminal> terminal =
        runner::choose_terminal(out.file(), c.term, c.msyscon, std::move(console));
    if (std::string(c.written).empty()) {
      EXPECT_EQ(terminal, nullptr);
      continue;
    }
    ASSERT_NE(terminal, nullptr);
    runner::ReportStream stream = out.stream(std::move(terminal));
    ASSERT_FALSE(stream.colored("ok", runner::color::kGreen, true));
    EXPECT_EQ(out.flushed(), c.written);
    // Coloring through attributes makes two changes, set and reset. Escape sequences make none,
    // which tells the two kinds of terminal apart.
    EXPECT_EQ(log.size(), c.attributes_changed ? 2u : 0u);
  }
}

#if defined(_WIN32)
TEST(ConsoleAttributeTerminal, TheAttributeConsoleAlwaysOpensOnWindows) {
  EXPECT_NE(platform::open_stdout_console_attributes(), nullptr);
}
#else
// Terminals here take escape sequences: a report whose TERM names no known
// description gets no terminal at all from this system's console, so its
// words go out plain, even when color is asked for.
TEST(ConsoleAttributeTerminal, WithoutADescriptionThisConsoleGivesNoTerminal) {
  // The cast gives both list elements one type; a bare nullptr would keep the element type from
  // being deduced.
  for (const char* term : {"no-such-terminal-anywhere", static_cast<const char*>(nullptr)}) {
    CapturedFile out;
    std::unique_ptr<runner::ReportTerminal> terminal = runner::choose_terminal(
        out.file(), term, nullptr, platform::open_stdout_console_attributes());
    EXPECT_EQ(terminal, nullptr) << (term ? term : "no TERM");
    // A null terminal is accepted here, and the stream then writes the word without any coloring.
    runner::ReportStream stream = out.stream(std::move(terminal));
    ASSERT_FALSE(stream.colored("ok", runner::color::kGreen, true));
    EXPECT_EQ(out.flushed(), "ok");
  }
}
#endif

}  // namespace
