#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::Command;
using platform::Stdio;

// Hang guard for reads that must end; never a speed requirement.
constexpr auto kGuard = std::chrono::milliseconds(60s);

Command shell(const std::string& script, std::vector<std::string> extra_args = {}) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", script, "sh"};
  command.args.insert(command.args.end(), extra_args.begin(), extra_args.end());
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
  auto child = start(shell(R"(printf '%s|' "$@")", {"a b", "$HOME", "*", "", "quote\"'"}));
  const Finished done = finish(child);
  EXPECT_EQ(done.out, "a b|$HOME|*||quote\"'|");
  EXPECT_EQ(done.status.code, 0);
}

TEST(Process, EnvironmentIsInheritedWithVariablesSetOnTopInOrder) {
  Command command = shell(R"(printf '%s|%s|%s' "$PATH" "$ON_TOP" "$HOME")");
  command.env = {{"ON_TOP", "first"}, {"HOME", "/replaced"}, {"ON_TOP", "second"}};
  auto child = start(command);
  const Finished done = finish(child);
  const char* path = std::getenv("PATH");
  EXPECT_EQ(done.out, std::string(path ? path : "") + "|second|/replaced");
}

TEST(Process, ReportsExitCodesAndNoCodeForASignal) {
  struct Case {
    const char* script;
    std::int32_t code;
    bool has_code;
  };
  for (const Case& c : {Case{"exit 0", 0, true}, Case{"exit 7", 7, true},
                        Case{"exit 255", 255, true}, Case{"kill -9 $$", -1, false}}) {
    auto child = start(shell(c.script));
    const Finished done = finish(child);
    EXPECT_EQ(done.status.code, c.code) << c.script;
    EXPECT_EQ(done.status.has_code, c.has_code) << c.script;
  }
}

TEST(Process, StreamsCanBeNullOrPipes) {
  Command command = shell("cat; echo out; echo err >&2");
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
  Command command = shell("cat; echo done");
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
  auto child =
      start(shell("head -c 1048576 /dev/zero >&2; printf tail; head -c 1048576 /dev/zero"));
  const Finished done = finish(child);
  EXPECT_EQ(done.err.size(), 1048576u);
  EXPECT_EQ(done.out.size(), 4u + 1048576u);
  EXPECT_EQ(done.out.substr(0, 4), "tail");
}

TEST(Process, WritingToAnExitedChildIsAnErrorNotASignal) {
  Command command = shell("exit 0");
  command.stdin_mode = Stdio::Pipe;
  auto child = start(command);
  ASSERT_TRUE(child.wait().ok());
  // More than a pipe holds, so the write cannot just land in the buffer.
  auto written = child.stdin_pipe->write_all(std::string(1 << 20, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, std::error_code(EPIPE, std::system_category()));
  EXPECT_FALSE(written.error().description.empty());
}

TEST(Process, ChildrenDoNotInheritEachOthersPipes) {
  Command reader = shell("cat");
  reader.stdin_mode = Stdio::Pipe;
  auto first = start(reader);
  // Started while the first child's input pipe is open: if it inherited the
  // write end, the first child would never see the end of its input.
  Command sleeper = shell("exec sleep 300");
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
  Command command = shell("exec sleep 300");
  command.stdout_mode = Stdio::Null;
  command.stderr_mode = Stdio::Null;
  auto child = start(command);
  auto running = child.try_wait();
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(running.value().has_value());

  ASSERT_TRUE(child.kill().ok());
  auto status = child.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status.value().has_code);
  EXPECT_EQ(status.value().code, -1);

  // After the wait the outcome is remembered and killing is a no-op.
  auto after = child.try_wait();
  ASSERT_TRUE(after.ok());
  ASSERT_TRUE(after.value().has_value());
  EXPECT_EQ(after.value()->code, -1);
  EXPECT_TRUE(child.kill().ok());
}

TEST(Process, TryWaitSeesAChildThatExitedByItself) {
  auto child = start(shell("exit 3"));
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
  auto child = start(shell("exec sleep 300"));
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
  EXPECT_EQ(child.error().code, std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(child.error().description, "No such file or directory (os error 2)");
}

TEST(Process, ProgramIsNotSearchedForOnThePath) {
  Command command;
  command.program = "sh";
  EXPECT_FALSE(platform::spawn(command).ok());
}

TEST(Process, CurrentProcessIdIsTheChildsParent) {
  auto child = start(shell("printf %s \"$PPID\""));
  const Finished done = finish(child);
  EXPECT_EQ(done.out, std::to_string(platform::current_process_id()));
}

TEST(Process, DiscardInBackgroundKeepsAFloodingChildGoing) {
  auto child = start(shell("head -c 1048576 /dev/zero >&2; echo finished"));
  platform::discard_in_background(std::move(*child.stderr_pipe));
  child.stderr_pipe.reset();
  auto out = child.stdout_pipe->read_to_end(kGuard);
  ASSERT_TRUE(out.ok()) << out.error().description;
  EXPECT_EQ(out.value(), "finished\n");
  EXPECT_TRUE(child.wait().ok());
}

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

}  // namespace
