/*
 * Checks the liveness query against two processes whose state is certain: the test itself, which
 * is running, and a shell that has exited.
 */
#include "platform/process_liveness.hpp"

#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "platform/process_identity.hpp"

namespace {

TEST(ProcessLiveness, TellsARunningProcessFromAnEndedOne) {
  EXPECT_TRUE(platform::process_is_running(platform::current_process_id()));

  platform::Command command;
#ifdef _WIN32
  command.program = "C:\\windows\\system32\\cmd.exe";
  command.args = {"/c", "exit 0"};
#else
  command.program = "/bin/sh";
  command.args = {"-c", "exit 0"};
#endif
  command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::Null;
  auto child = platform::spawn(command);
  ASSERT_TRUE(child.ok()) << child.error().description;
  const auto pid = static_cast<std::uint32_t>(child.value().id());
  // Waiting makes the end certain and, on POSIX systems, collects the child, so no zombie still
  // holds the id.
  ASSERT_TRUE(child.value().wait().ok());
  EXPECT_FALSE(platform::process_is_running(pid));
}

}  // namespace
