// vesk as people use it at a terminal: text typed at a Windows console, and
// the terminal of mintty (MSYS2, Git for Windows), whose programs see a
// named pipe where a console would be.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "selftests/vesk/vesk_driver.hpp"

#if defined(_WIN32)
#include "platform/terminal_session_windows.hpp"
#endif

namespace vesk_test {
namespace {

#if defined(_WIN32)
using namespace std::chrono_literals;

// Holds the console open, reading nothing.
platform::Command console_anchor() {
  platform::Command command;
  command.program = platform::path_from_utf8(TEST_CHILD);
  command.args = {"sleep", "600000"};
  return command;
}

// The exit code once `child` has ended; -1 (and the child ended) if it has
// not within the hang guard.
int exit_code_of(platform::Child& child) {
  std::optional<int> code;
  wait_until([&] {
    auto status = child.try_wait();
    if (status && status.value())
      code = status.value()->code;
    return code.has_value() || !status;
  });
  if (code)
    return *code;
  (void)child.kill();
  (void)child.wait();
  return -1;
}

// Lines typed at a console come as UTF-16 whatever the console's code
// page; Enter ends each, and Ctrl+Z then Enter ends the input.
TEST(VeskTerminal, SendStoresTheTextTypedAtAConsole) {
  Home home;
  auto console = platform::PseudoConsole::open(console_anchor());
  ASSERT_TRUE(console.ok()) << console.error().description;
  auto send = console.value().spawn(home.command({"send", "ch", "alice"}));
  ASSERT_TRUE(send.ok()) << send.error().description;
  for (const char* typed : {"gr\xC3\xBC\xC3\x9F"
                            "e \xE2\x9C\x93 \xCE\xA9\r",
                            "second line\r", "\x1A\r"}) {
    ASSERT_TRUE(console.value().type(typed).ok());
  }
  EXPECT_EQ(exit_code_of(send.value()), 0)
      << console.value().shown_once_it_holds("", std::chrono::milliseconds(0));
  const RunResult polled = home.run({"poll", "ch"});
  EXPECT_EQ(polled.out,
            "[ch] alice: gr\xC3\xBC\xC3\x9F"
            "e \xE2\x9C\x93 \xCE\xA9\\nsecond line\n")
      << polled.err;
}

// Someone at a terminal types no hook input: the hook check takes the
// session from VESK_SESSION_ID at once instead of waiting for input.
TEST(VeskTerminal, HookCheckDoesNotWaitForSomeoneAtATerminal) {
  Home home;
  auto listener = home.listen({"poll", "ch", "listen", "--pulse-interval", "600000"});
  const std::string session = home.session_of("ch");
  ASSERT_EQ(home.send("ch", "alice", "from mintty").exit_code, 0);
  ASSERT_EQ(home.send("ch", "alice", "from a console").exit_code, 0);

  platform::Command check = home.command({"hook-check"}, {{"VESK_SESSION_ID", session}});
  auto in_mintty = platform::spawn_with_terminal_emulator_input(check);
  ASSERT_TRUE(in_mintty.ok()) << in_mintty.error().description;
  auto outputs = platform::read_both_to_end(&*in_mintty.value().stdout_pipe,
                                            &*in_mintty.value().stderr_pipe, kHangGuard);
  ASSERT_TRUE(outputs.ok()) << "the hook check waited for typed input";
  EXPECT_EQ(exit_code_of(in_mintty.value()), 0);
  // Claims a batch: both messages come out here.
  EXPECT_EQ(outputs.value().out, "[ch] alice: from mintty\n[ch] alice: from a console\n")
      << outputs.value().err;

  ASSERT_EQ(home.send("ch", "alice", "third").exit_code, 0);
  auto console = platform::PseudoConsole::open(console_anchor());
  ASSERT_TRUE(console.ok()) << console.error().description;
  auto at_console = console.value().spawn(check);
  ASSERT_TRUE(at_console.ok()) << at_console.error().description;
  EXPECT_EQ(exit_code_of(at_console.value()), 0);
  EXPECT_NE(console.value()
                .shown_once_it_holds("[ch] alice: third", kHangGuard)
                .find("[ch] alice: third"),
            std::string::npos);

  EXPECT_EQ(home.run({"stop", "ch"}).exit_code, 0);
  EXPECT_EQ(listener->wait_exit(), 0);
}
#endif

}  // namespace
}  // namespace vesk_test
