#include "platform/process_identity.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/path_text.hpp"
#include "platform/process.hpp"

namespace {

platform::Child start_sleeping_child(int milliseconds) {
  platform::Command command;
  command.program = platform::path_from_utf8(TEST_CHILD);
  command.args = {"sleep", std::to_string(milliseconds)};
  command.stdin_mode = command.stdout_mode = command.stderr_mode = platform::Stdio::Null;
  auto child = platform::spawn(command);
  if (!child)
    throw std::runtime_error("cannot start the test child: " + child.error().description);
  return std::move(child).value();
}

TEST(ProcessIdentity, OwnIdentityIsStableAndRunning) {
  const platform::ProcessIdentity self = platform::current_process_identity();
  EXPECT_EQ(self.pid, platform::current_process_id());
  EXPECT_NE(self.start_time, 0u);
  EXPECT_EQ(platform::current_process_identity(), self);
  EXPECT_FALSE(platform::process_has_ended(self));
}

// A claim names its process by id and start time: the same id with another
// start time is a process that reused the id, and the first one has ended.
TEST(ProcessIdentity, AnIdWithAnotherStartTimeHasEnded) {
  platform::ProcessIdentity other = platform::current_process_identity();
  other.start_time += 1;
  EXPECT_TRUE(platform::process_has_ended(other));
  // A start time the system would not give compares ids only.
  other.start_time = 0;
  EXPECT_FALSE(platform::process_has_ended(other));
}

TEST(ProcessIdentity, TellsARunningChildFromAnEndedOne) {
  platform::Child child = start_sleeping_child(60'000);
  const auto pid = static_cast<std::uint32_t>(child.id());
  // The child's identity as it would record it: its start time is the one
  // the system gives for its id while it runs.
  platform::ProcessIdentity running{pid, 0};
  EXPECT_FALSE(platform::process_has_ended(running));
  ASSERT_TRUE(child.kill().ok());
  // Killed but not yet collected by its parent (a zombie on POSIX systems):
  // it prints nothing more, so it has ended.
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = platform::process_has_ended(running);
    if (!ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  ASSERT_TRUE(child.wait().ok());
  EXPECT_TRUE(platform::process_has_ended(running));
}

TEST(ProcessIdentity, NoProcessHasIdZero) {
  EXPECT_TRUE(platform::process_has_ended(platform::ProcessIdentity{0, 0}));
}

}  // namespace
