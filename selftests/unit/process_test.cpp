#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/environment.hpp"
#if defined(_WIN32)
#include "platform/environment_block_windows.hpp"
#endif
#include "platform/path_text.hpp"
#include "platform/process_identity.hpp"
#include "platform/process_liveness.hpp"
#if !defined(_WIN32)
#include "platform/process_posix.hpp"
#endif
#include "platform/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using platform::Command;
using platform::Stdio;

// Hang guard for reads that must end; never a speed requirement.
constexpr auto kGuard = std::chrono::milliseconds(60s);

// The test child, doing what `actions` say (see test_child.cpp).
Command child_doing(std::vector<std::string> actions) {
  Command command;
  command.program = platform::path_from_utf8(TEST_CHILD);
  command.args = std::move(actions);
  command.stdin_mode = Stdio::Null;
  command.stdout_mode = Stdio::Pipe;
  command.stderr_mode = Stdio::Pipe;
  return command;
}

platform::Child start(const Command& command) {
  auto child = platform::spawn(command);
  if (!child)
    ADD_FAILURE() << "spawn: " << child.error().description;
  return std::move(child).value();
}

struct Finished {
  std::string out;
  std::string err;
  platform::ExitStatus status;
};

Finished finish(platform::Child& child) {
  child.stdin_pipe.reset();
  auto outputs =
      platform::read_both_to_end(child.stdout_pipe ? &*child.stdout_pipe : nullptr,
                                 child.stderr_pipe ? &*child.stderr_pipe : nullptr, kGuard);
  EXPECT_TRUE(outputs.ok()) << outputs.error().description;
  // A child whose outputs never ended would never exit either.
  if (!outputs)
    (void)child.kill();
  auto status = child.wait();
  EXPECT_TRUE(status.ok()) << status.error().description;
  if (!outputs || !status)
    return {};
  return {outputs.value().out, outputs.value().err, status.value()};
}

TEST(Process, ArgumentsReachTheChildVerbatim) {
  // What a command line's quoting must get right: blanks, quotation marks,
  // backslashes before a quotation mark and at the end, empty arguments,
  // text a shell would expand, and non-ASCII text.
  const std::vector<std::string> args = {"a b",
                                         "$HOME",
                                         "*",
                                         "",
                                         "quote\"'",
                                         "tab\there",
                                         "trail\\",
                                         "trail two\\\\",
                                         "\\\"",
                                         "a\\\\\"b",
                                         "\"",
                                         "\\",
                                         "%PATH%",
                                         "x y\\ z",
                                         "caf\xC3\xA9 \xF0\x9F\x8E\x89"};
  std::vector<std::string> actions = {"args"};
  actions.insert(actions.end(), args.begin(), args.end());
  auto child = start(child_doing(actions));
  const Finished done = finish(child);
  std::string expected;
  for (const std::string& a : args)
    expected += a + "|";
  EXPECT_EQ(done.out, expected);
  EXPECT_EQ(done.status.code, 0);
}

TEST(Process, EnvironmentIsInheritedWithVariablesSetOnTopInOrder) {
  Command command = child_doing({"env", "PATH", "env", "ON_TOP", "env", "HOME"});
  command.env = {{"ON_TOP", "first"}, {"HOME", "/replaced"}, {"ON_TOP", "second"}};
  auto child = start(command);
  const Finished done = finish(child);
  const std::string path = platform::environment_variable("PATH").value_or("");
  EXPECT_EQ(done.out, path + "|second|/replaced|");
}

#if defined(_WIN32)
TEST(Process, VariablesSetOnTopReplaceOnesThatDifferOnlyInCase) {
  // Windows variable names ignore case: "Path" and "PATH" are one variable.
  Command command = child_doing({"env", "PATH"});
  command.env = {{"Path", "replaced"}};
  auto child = start(command);
  EXPECT_EQ(finish(child).out, "replaced|");
}

// CreateProcess asks for the block sorted by name, upper-cased and
// compared ordinally (so "_" comes after the letters); the hidden per-drive
// entries ("=C:") come first.
TEST(Process, TheEnvironmentBlockIsSortedByNameWithoutRegardToCase) {
  const std::wstring block =
      platform::environment_block({L"=C:=C:\\work", L"Path=C:\\bin", L"windir=C:\\Windows",
                                   L"_under=1", L"ALLUSERSPROFILE=C:\\ProgramData"},
                                  {{"zz_last", "1"},
                                   {"AAA_first", "2"},
                                   {"PATH", "D:\\bin"},
                                   {"mM_middle", "3"},
                                   {"aaa_FIRST", "4"}});
  const std::vector<std::wstring> expected = {
      L"=C:=C:\\work", L"aaa_FIRST=4",  L"ALLUSERSPROFILE=C:\\ProgramData",
      L"mM_middle=3",  L"PATH=D:\\bin", L"windir=C:\\Windows",
      L"zz_last=1",    L"_under=1"};
  std::vector<std::wstring> entries;
  std::size_t start = 0;
  for (std::size_t end = block.find(L'\0'); end != start; end = block.find(L'\0', start)) {
    entries.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(start, block.size() - 1) << "one more NUL ends the block";
}

// A directory whose name no ANSI code page holds whole.
TEST(Process, TheProgramReachesTheChildAsArgumentZeroWhateverItsName) {
  auto dir = platform::TempDir::create("process_test_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  const std::filesystem::path folder = dir.value().path() / platform::path_from_utf8("dïr ✓ Ω");
  std::filesystem::create_directory(folder);
  const std::filesystem::path program = folder / "test child.exe";
  std::filesystem::copy_file(platform::path_from_utf8(TEST_CHILD), program);
  Command command = child_doing({"argv0"});
  command.program = program;
  auto child = start(command);
  EXPECT_EQ(finish(child).out, platform::path_to_utf8(program));
}

// cmd.exe reads a batch file's command line by rules of its own (%VAR%, &,
// ^), which the C runtime's quoting of our arguments does not guard against.
TEST(Process, BatchFilesAreRefusedWithAClearError) {
  auto dir = platform::TempDir::create("process_test_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  for (const char* name : {"run.bat", "RUN.CMD", "run.Bat."}) {
    const std::filesystem::path batch = dir.value().path() / name;
    std::ofstream(batch) << "@echo started\r\n";
    Command command;
    command.program = batch;
    command.args = {"&", "echo", "injected"};
    command.stdout_mode = Stdio::Pipe;
    auto child = platform::spawn(command);
    ASSERT_FALSE(child.ok()) << name << " was started";
    EXPECT_NE(child.error().description.find("batch file"), std::string::npos)
        << child.error().description;
    EXPECT_NE(child.error().description.find(platform::path_to_utf8(batch)), std::string::npos)
        << child.error().description;
  }
}

// The system's text for a file that is no program has the program as its
// insert ("%1 is not a valid Win32 application").
TEST(Process, AFileThatIsNoProgramIsNamedInTheError) {
  auto dir = platform::TempDir::create("process_test_");
  ASSERT_TRUE(dir.ok()) << dir.error().description;
  const std::filesystem::path notes = dir.value().path() / "notes.exe";
  std::ofstream(notes) << "only text, no program\r\n";
  Command command;
  command.program = notes;
  auto child = platform::spawn(command);
  ASSERT_FALSE(child.ok());
  const std::string& text = child.error().description;
  EXPECT_NE(text.find(platform::path_to_utf8(notes)), std::string::npos) << text;
  EXPECT_EQ(text.find("%1"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(child.error().code.value()) + ")"))
      << text;
}

// However a process ends, its children end with it, and theirs with them:
// here the middle one is terminated, which runs none of its own code.
TEST(Process, AChildsChildrenEndWhenItIsTerminated) {
  Command command = child_doing({"grandchild", "120000", "sleep", "120000"});
  auto child = start(command);
  std::string out;
  char buffer[64];
  while (out.find('|') == std::string::npos) {
    auto n = child.stdout_pipe->read(buffer, sizeof buffer);
    ASSERT_TRUE(n.ok()) << n.error().description;
    ASSERT_NE(n.value(), 0u) << "the child ended without starting its own: " << out;
    out.append(buffer, n.value());
  }
  const auto grandchild = static_cast<std::uint32_t>(std::stoul(out));
  ASSERT_TRUE(platform::process_is_running(grandchild));
  ASSERT_TRUE(child.kill().ok());
  ASSERT_TRUE(child.wait().ok());
  const auto give_up = std::chrono::steady_clock::now() + kGuard;
  while (platform::process_is_running(grandchild) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(platform::process_is_running(grandchild));
}
#endif

TEST(Process, ReportsExitCodes) {
  for (const std::string code : {"0", "7", "255"}) {
    auto child = start(child_doing({"exit", code}));
    const Finished done = finish(child);
    EXPECT_EQ(done.status.code, std::stoi(code)) << code;
    EXPECT_TRUE(done.status.has_code) << code;
#if !defined(_WIN32)
    EXPECT_EQ(platform::ending_signal(done.status), 0) << code;
#endif
  }
}

#if !defined(_WIN32)
TEST(Process, ReportsNoCodeForASignal) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", "kill -9 $$"};
  auto child = start(command);
  const Finished done = finish(child);
  EXPECT_EQ(done.status.code, -1);
  EXPECT_FALSE(done.status.has_code);
  EXPECT_EQ(platform::ending_signal(done.status), SIGKILL);
}
#endif

TEST(Process, StreamsCanBeNullOrPipes) {
  Command command = child_doing({"cat", "out", "out\n", "err", "err\n"});
  command.stdout_mode = Stdio::Null;
  auto child = start(command);
  EXPECT_FALSE(child.stdin_pipe.has_value());
  EXPECT_FALSE(child.stdout_pipe.has_value());
  ASSERT_TRUE(child.stderr_pipe.has_value());
  const Finished done = finish(child);
  EXPECT_EQ(done.err, "err\n");
  EXPECT_EQ(done.status.code, 0) << "cat read end of input from the null device at once";
}

TEST(Process, InputIsWrittenAndClosingItEndsTheChildsInput) {
  Command command = child_doing({"cat", "out", "done\n"});
  command.stdin_mode = Stdio::Pipe;
  auto child = start(command);
  ASSERT_TRUE(child.stdin_pipe.has_value());
  ASSERT_TRUE(child.stdin_pipe->write_all("token\n").ok());
  const Finished done = finish(child);
  EXPECT_EQ(done.out, "token\ndone\n");
}

TEST(Process, ReadsBothOutputsConcurrentlySoAFloodNeverStalls) {
  // A megabyte on standard error before anything on standard output: a
  // reader that drained standard output first would wait forever.
  auto child = start(child_doing({"zeros-err", "1048576", "out", "tail", "zeros-out", "1048576"}));
  const Finished done = finish(child);
  EXPECT_EQ(done.err.size(), 1048576u);
  EXPECT_EQ(done.out.size(), 4u + 1048576u);
  EXPECT_EQ(done.out.substr(0, 4), "tail");
}

TEST(Process, WritingToAnExitedChildIsAnErrorNotASignal) {
  Command command = child_doing({"exit", "0"});
  command.stdin_mode = Stdio::Pipe;
  auto child = start(command);
  ASSERT_TRUE(child.wait().ok());
  // More than a pipe holds, so the write cannot just land in the buffer.
  auto written = child.stdin_pipe->write_all(std::string(1 << 20, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, std::errc::broken_pipe) << written.error().description;
  EXPECT_FALSE(written.error().description.empty());
}

TEST(Process, ChildrenDoNotInheritEachOthersPipes) {
  Command reader = child_doing({"cat"});
  reader.stdin_mode = Stdio::Pipe;
  auto first = start(reader);
  // Started while the first child's input pipe is open: if it inherited the
  // write end, the first child would never see the end of its input.
  Command sleeper = child_doing({"sleep", "300000"});
  sleeper.stdout_mode = Stdio::Null;
  sleeper.stderr_mode = Stdio::Null;
  auto second = start(sleeper);

  ASSERT_TRUE(first.stdin_pipe->write_all("x").ok());
  first.stdin_pipe.reset();
  auto out = first.stdout_pipe->read_to_end(kGuard);
  EXPECT_TRUE(out.ok()) << out.error().description;
  if (out) {
    EXPECT_EQ(out.value(), "x");
  } else {
    (void)first.kill();
  }
  EXPECT_TRUE(first.wait().ok());

  EXPECT_TRUE(second.kill().ok());
  EXPECT_TRUE(second.wait().ok());
}

TEST(Process, TryWaitKillAndWait) {
  Command command = child_doing({"sleep", "300000"});
  command.stdout_mode = Stdio::Null;
  command.stderr_mode = Stdio::Null;
  auto child = start(command);
  auto running = child.try_wait();
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(running.value().has_value());

  ASSERT_TRUE(child.kill().ok());
  auto status = child.wait();
  ASSERT_TRUE(status.ok());
  // A killed process has no exit code on POSIX systems (a signal ended
  // it); Windows gives every process one, and a terminated one gets 1.
  const platform::ExitStatus killed =
#if defined(_WIN32)
      platform::ExitStatus{1, true};
#else
      platform::ExitStatus{-1, false};
#endif
  EXPECT_EQ(status.value().has_code, killed.has_code);
  EXPECT_EQ(status.value().code, killed.code);

  // After the wait the outcome is remembered and killing is a no-op.
  auto after = child.try_wait();
  ASSERT_TRUE(after.ok());
  ASSERT_TRUE(after.value().has_value());
  EXPECT_EQ(after.value()->code, killed.code);
  EXPECT_TRUE(child.kill().ok());
}

TEST(Process, TryWaitSeesAChildThatExitedByItself) {
  auto child = start(child_doing({"exit", "3"}));
  const auto give_up = std::chrono::steady_clock::now() + kGuard;
  std::optional<platform::ExitStatus> status;
  while (!status && std::chrono::steady_clock::now() < give_up) {
    auto polled = child.try_wait();
    ASSERT_TRUE(polled.ok());
    status = polled.value();
    if (!status)
      std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 3);
}

TEST(Process, ReadWithTimeoutReportsTimedOut) {
  auto child = start(child_doing({"sleep", "300000"}));
  auto out = child.stdout_pipe->read_to_end(100ms);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().code, std::errc::timed_out);
  EXPECT_EQ(out.error().description, "timed out after 100 ms");
  EXPECT_TRUE(child.kill().ok());
  EXPECT_TRUE(child.wait().ok());
}

TEST(Process, MissingProgramIsAnError) {
  Command command;
  command.program = "/nonexistent/program";
  auto child = platform::spawn(command);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error().code, std::errc::no_such_file_or_directory);
#if defined(_WIN32)
  // The system's wording, naming the program; the directory is missing, so
  // it is error 3.
  EXPECT_EQ(child.error().description, "cannot start /nonexistent/program: " +
                                           platform::os_error(child.error().code).description);
  EXPECT_EQ(child.error().code.value(), 3);
#else
  EXPECT_EQ(child.error().description, "No such file or directory (os error 2)");
#endif
}

TEST(Process, ProgramIsNotSearchedForOnThePath) {
  Command command;
#if defined(_WIN32)
  command.program = "cmd.exe";
#else
  command.program = "sh";
#endif
  EXPECT_FALSE(platform::spawn(command).ok());
}

TEST(Process, IdsOfTheChildAndOfTheProcessAgree) {
  auto child = start(child_doing({"pid"}));
  const std::int64_t id = child.id();
  const Finished done = finish(child);
  EXPECT_EQ(done.out, std::to_string(id));
  EXPECT_NE(id, static_cast<std::int64_t>(platform::current_process_id()));
}

#if !defined(_WIN32)
TEST(Process, CurrentProcessIdIsTheChildsParent) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", "printf %s \"$PPID\""};
  command.stdout_mode = Stdio::Pipe;
  auto child = start(command);
  const Finished done = finish(child);
  EXPECT_EQ(done.out, std::to_string(platform::current_process_id()));
}
#endif

TEST(Process, DiscardInBackgroundKeepsAFloodingChildGoing) {
  auto child = start(child_doing({"zeros-err", "1048576", "out", "finished\n"}));
  platform::discard_in_background(std::move(*child.stderr_pipe));
  child.stderr_pipe.reset();
  auto out = child.stdout_pipe->read_to_end(kGuard);
  ASSERT_TRUE(out.ok()) << out.error().description;
  EXPECT_EQ(out.value(), "finished\n");
  EXPECT_TRUE(child.wait().ok());
}

#if !defined(_WIN32)
// Run twice: by the test runner, and as a child of itself started with
// descriptors 0 to 2 closed, where it checks that they were reopened before
// any test code ran.
TEST(Process, StandardDescriptorsAreOpenEvenWhenStartedWithoutThem) {
  if (std::getenv("PROCESS_TEST_STARTED_CLOSED") != nullptr) {
    for (const char* fd : {"/proc/self/fd/0", "/proc/self/fd/1", "/proc/self/fd/2"}) {
      if (!std::filesystem::exists(fd))
        std::exit(10);
    }
    std::exit(0);
  }
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", R"(exec "$0" "$1" <&- >&- 2>&-)",
                  std::filesystem::read_symlink("/proc/self/exe").string(),
                  "--gtest_filter=Process.StandardDescriptorsAreOpenEvenWhenStartedWithoutThem"};
  command.env = {{"PROCESS_TEST_STARTED_CLOSED", "1"}};
  command.stdin_mode = Stdio::Null;
  command.stdout_mode = Stdio::Null;
  command.stderr_mode = Stdio::Null;
  auto child = start(command);
  auto status = child.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value().code, 0) << "10 means a standard descriptor stayed closed";
}

// This process turns the two signals into error values; a child starts as
// it would from a shell, ended by them.
TEST(Process, ChildrenStartWithTheDefaultActionForBrokenPipesAndOversizedFiles) {
  for (const auto& [name, number] : {std::pair{"PIPE", SIGPIPE}, std::pair{"XFSZ", SIGXFSZ}}) {
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c", std::string("kill -s ") + name + " $$; exit 0"};
    auto child = start(command);
    const Finished done = finish(child);
    EXPECT_FALSE(done.status.has_code) << name << " exited with " << done.status.code;
    EXPECT_EQ(platform::ending_signal(done.status), number) << name;
  }
}
#endif

#if defined(__linux__)
// The tie is to the thread that starts the child: a tied child ends with
// it, an untied one lives on.
TEST(Process, ATiedChildEndsWithTheThreadThatStartedIt) {
  for (const bool tied : {true, false}) {
    SCOPED_TRACE(tied ? "tied" : "not tied");
    Command command = child_doing({"sleep", "60000"});
    command.end_with_parent = tied;
    std::optional<platform::Child> child;
    std::thread([&] { child = start(command); }).join();
    ASSERT_TRUE(child.has_value());
    if (tied) {
      auto status = child->wait();
      ASSERT_TRUE(status.ok());
      EXPECT_EQ(platform::ending_signal(status.value()), SIGKILL);
    } else {
      auto polled = child->try_wait();
      ASSERT_TRUE(polled.ok());
      EXPECT_FALSE(polled.value().has_value()) << "an untied child ended with the thread";
      (void)child->kill();
      (void)child->wait();
    }
  }
}
#endif

}  // namespace

#if defined(_WIN32)
// Under Wine each Windows process is also a Linux one, and Debian's Wine
// loader has no preloader to hold the addresses Windows keeps fixed: with
// address randomization, about one start in a thousand puts the new
// process's heap over the shared user data page (0x7ffe0000), and that child
// never starts ("Internal error (os error 1359)"). The Wine test harness
// (scripts/wine-run) turns randomization off for the whole session, the
// server and every program. Wine opens files in its server, so /proc/self
// here is the session's server, started by wine-run as each program is.
// Real Windows has no /proc to read: nothing to check there.
TEST(Process, UnderWineTheSessionRunsWithoutAddressRandomization) {
  std::ifstream personality("Z:\\proc\\self\\personality");
  if (!personality)
    GTEST_SKIP() << "not under Wine";
  std::string hex;
  personality >> hex;
  constexpr unsigned long kAddrNoRandomize = 0x0040000;
  EXPECT_NE(std::stoul(hex, nullptr, 16) & kAddrNoRandomize, 0u)
      << "personality " << hex << ": the session was started without scripts/wine-run's setarch -R";
}
#endif
