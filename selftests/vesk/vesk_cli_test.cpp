// The command line of vesk: help, and bad usage that must be refused with
// one clear line and status 2 before anything is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "selftests/vesk/vesk_driver.hpp"

namespace vesk_test {
namespace {

// An empty `args` runs vesk with no arguments at all.
struct UsageCase {
  std::vector<std::string> args;
  std::string expected;  // part of the one-line message
};

TEST(VeskCommandLine, BadUsageIsOneLineOnStderrAndStatus2) {
  // The rows also show how input is read: "-5" after --pulse-interval is taken as its value and
  // not as an option, and the interval must be a whole number above 0 with no unit. The twenty
  // nines don't fit in 64 bits. A newline in a channel name is shown as \x0a, otherwise the
  // message would break into two lines.
  const std::vector<UsageCase> cases = {
      {{}, "missing command"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--frob"}, "unknown option '--frob'"},
      {{"poll"}, "poll: missing channel name"},
      {{"poll", "ch", "listen", "--bogus"}, "poll: unknown option '--bogus'"},
      {{"poll", "ch", "watch"}, "poll: unexpected argument 'watch'"},
      {{"poll", "ch", "--setup"}, "--setup only goes with 'listen'"},
      {{"poll", "a/b", "listen"}, "channel name 'a/b' holds a path separator"},
      {{"poll", "a\\b", "listen"}, "holds a path separator"},
      {{"poll", "/etc", "listen"}, "holds a path separator"},
      {{"poll", "..", "listen"}, "channel name '..' holds '..'"},
      {{"send", "x..y", "bob"}, "send: channel name 'x..y' holds '..'"},
      {{"stop", ".."}, "stop: channel name '..' holds '..'"},
      {{"poll", "", "listen"}, "channel name is empty"},
      {{"poll", "line\nbreak", "listen"}, "'line\\x0abreak' holds a control character"},
      {{"poll", "ch", "listen", "--pulse-interval", "abc"}, "invalid pulse interval 'abc'"},
      {{"poll", "ch", "listen", "--pulse-interval", "-5"}, "invalid pulse interval '-5'"},
      {{"poll", "ch", "listen", "--pulse-interval", "0"}, "invalid pulse interval '0'"},
      {{"poll", "ch", "listen", "--pulse-interval", "10ms"}, "invalid pulse interval '10ms'"},
      {{"poll", "ch", "listen", "--pulse-interval=1.5"}, "invalid pulse interval '1.5'"},
      {{"poll", "ch", "listen", "--pulse-interval", "99999999999999999999"},
       "invalid pulse interval"},
      {{"poll", "ch", "listen", "--pulse-interval"}, "option --pulse-interval needs a value"},
      {{"send"}, "send: missing channel name"},
      {{"send", "ch"}, "send: missing sender name"},
      {{"send", "ch", ""}, "send: sender name is empty"},
      {{"send", "ch", "bob", "extra"}, "send: unexpected argument 'extra'"},
      {{"send", "ch", "bob", "--now"}, "send: unknown option '--now'"},
      {{"hook-check", "x"}, "hook-check: unexpected argument 'x'"},
      {{"stop"}, "stop: missing channel name"},
      {{"stop", "a", "b"}, "stop: unexpected argument 'b'"},
  };
  // One home serves all the cases, so the single check after the loop covers every one of them.
  Home home;
  for (const auto& c : cases) {
    // The brackets make empty arguments visible: send, ch and an empty sender show as
    // [send][ch][].
    std::string shown;
    for (const auto& arg : c.args)
      shown += "[" + arg + "]";
    SCOPED_TRACE("args: " + shown);
    RunResult result = home.run(c.args, std::string("body\n"));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    // Must come before the one-line check. With an empty text, find gives npos and size() - 1
    // wraps around to the same value, so that check would pass.
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.rfind("vesk: ", 0), 0u) << result.err;
    // The first newline has to be the last character, which demands both a line end and nothing
    // after it.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
  }
  // Refused usage touches no state: not even the state directory exists.
  EXPECT_FALSE(std::filesystem::exists(home.zaf_home()));
}

// Names a Windows file system cannot hold as a directory of their own are
// refused on every system, so a channel works alike everywhere; names that
// only look like them still work.
TEST(VeskCommandLine, ChannelNamesWindowsWouldMisreadAreRefusedEverywhere) {
  // Device names match in any letter case and by the part before the first dot, without blanks at
  // its end: "NUL.tar.gz" and "nul .x" both count as NUL. "CON." is reported for its final dot and
  // not as a device, so the order of the checks shows in the messages.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"CON", "channel name 'CON' is reserved for a device on Windows"},
      {"con", "is reserved for a device"},
      {"Prn", "is reserved for a device"},
      {"aux.txt", "is reserved for a device"},
      {"NUL.tar.gz", "is reserved for a device"},
      {"nul .x", "is reserved for a device"},
      {"COM1", "is reserved for a device"},
      {"com9.log", "is reserved for a device"},
      {"LPT1", "is reserved for a device"},
      {"lPt5", "is reserved for a device"},
      {"ch.", "channel name 'ch.' ends in a dot"},
      {"CON.", "ends in a dot"},
      {"ch ", "channel name 'ch ' ends in a blank"},
      {" ", "ends in a blank"},
      {"C:x", "channel name 'C:x' holds a colon"},
      {"a:b", "holds a colon"},
      {"a<b", "channel name 'a<b' holds '<'"},
      {"a>b", "holds '>'"},
      {"say\"hi\"", "holds '\"'"},
      {"a|b", "holds '|'"},
      {"why?", "holds '?'"},
      {"*", "holds '*'"},
      // The superscript digits one, two and three make devices too.
      {"COM\u00b9", "channel name 'COM\u00b9' is reserved for a device on Windows"},
      {"com\u00b2.txt", "is reserved for a device"},
      {"LPT\u00b3", "is reserved for a device"},
      {"lpt\u00b9.x.y", "is reserved for a device"},
      {"CONIN$", "channel name 'CONIN$' is reserved for a device on Windows"},
      {"conout$", "is reserved for a device"},
      {"Conin$.log", "is reserved for a device"},
      // Not text: it could go into no info.json. A lone surrogate is the
      // one such name a Windows command line (UTF-16) can carry.
      {"\xed\xa0\x80", "channel name '\\xed\\xa0\\x80' is not valid UTF-8"},
#ifndef _WIN32
      {"\xff\xfe", "channel name '\\xff\\xfe' is not valid UTF-8"},
      {"ok\xc3", "channel name 'ok\\xc3' is not valid UTF-8"},
#endif
  };
  // Each is close to a refused name. COM0 and COM10 fall outside the digits 1 to 9, U+2074 is a
  // superscript four, and CONIN lacks its dollar sign. A dot at the start or a blank in the middle
  // is fine; only the end of a name is restricted.
  const std::vector<std::string> accepted = {
      "CONSOLE",   "COM10",      "COM0",      "LPT",  "nul_x",   "con-1",
      "ch.d",      ".ch",        "a b",       "COMA", "CONIN",   "COM\u00b9x",
      "COM\u2074", "LPT\u00b90", "caf\u00e9", "$",    "conout$x"};
  // Shared by both loops, and the refused names must go first: a successful send leaves state
  // behind, and the check between the loops needs there to be none.
  Home home;
  for (const auto& [name, expected] : refused) {
    SCOPED_TRACE("refused: [" + name + "]");
    // The three commands that take a channel name must all refuse it, and with the same reason, so
    // a rule added to only one of them fails here.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"send", name, "bob"}, {"poll", name, "listen"}, {"stop", name}}) {
      RunResult result = home.run(args, std::string("body\n"));
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.out, "");
      // The message starts with the command, as in "vesk: send: ", so `args[0]` gives the expected
      // prefix.
      EXPECT_EQ(result.err.rfind("vesk: " + args[0] + ": ", 0), 0u) << result.err;
      EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(home.zaf_home()));
  for (const std::string& name : accepted) {
    SCOPED_TRACE("accepted: [" + name + "]");
    RunResult sent = home.send(name, "bob", "to " + name);
    EXPECT_EQ(sent.exit_code, 0) << sent.err;
    // The text holds the channel's name and the output must match exactly, so a message that
    // landed in another channel, or one left over from it, would be noticed.
    EXPECT_EQ(home.run({"poll", name}).out, "[" + name + "] bob: to " + name + "\n");
  }
}

// Help that was asked for is a success: status 0, text on stdout and nothing on stderr, where bad
// usage has it the other way round.
TEST(VeskCommandLine, HelpForTheToolAndEachCommand) {
  // A request for help wins over errors in the same command line: the poll row with "a/b" and
  // --bogus would be refused without its --help. Only the start of the first line is compared, so
  // the rest of the text can change freely.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "Usage: vesk COMMAND"},
      {{"-h"}, "Usage: vesk COMMAND"},
      {{"help"}, "Usage: vesk COMMAND"},
      {{"help", "send"}, "Usage: vesk send CH SENDER"},
      {{"poll", "--help"}, "Usage: vesk poll CH [listen [--setup] [--pulse-interval MS]]"},
      {{"poll", "a/b", "listen", "--bogus", "--help"}, "Usage: vesk poll CH"},
      {{"send", "-h"}, "Usage: vesk send CH SENDER"},
      {{"hook-check", "--help"}, "Usage: vesk hook-check"},
      {{"stop", "--help"}, "Usage: vesk stop CH"},
  };
  Home home;
  for (const auto& [args, first_line] : cases) {
    // Needs at least one argument in each row; an empty list would be read out of bounds here.
    SCOPED_TRACE("args[0]: " + args[0]);
    RunResult result = home.run(args);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    // at(0) throws if there is no first line, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(split_lines(result.out).at(0).rfind(first_line, 0), 0u) << result.out;
  }
  // A command's help names its options and the default pulse.
  std::string poll_help = home.run({"poll", "--help"}).out;
  EXPECT_NE(poll_help.find("--setup"), std::string::npos);
  // Ties the help text to the default interval of 1000; a new default has to be changed here as
  // well.
  EXPECT_NE(poll_help.find("(default 1000)"), std::string::npos);
  // Like refused usage, asking for help must not create the state directory.
  EXPECT_FALSE(std::filesystem::exists(home.zaf_home()));
}

}  // namespace
}  // namespace vesk_test
