/*
 * Takes one lock file repeatedly within a single process and checks that a later taker times out
 * while the lock is held and succeeds once it is released. The lock lasts as long as its FileLock
 * object, so `held` decides when it is let go.
 */
#include "platform/file_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

TEST(FileLock, IsExclusiveUntilReleased) {
  auto dir = platform::TempDir::create("file_lock_test_");
  ASSERT_TRUE(dir.ok());
  const auto path = dir.value().path() / "x.lock";
  std::optional<platform::FileLock> held;
  {
    auto first = platform::FileLock::acquire(path, 0ms);
    ASSERT_TRUE(first.ok()) << first.error().description;
    // Moved out so that the lock outlives `first`: the end of this block destroys only the
    // moved-from object.
    held.emplace(std::move(first).value());
  }
  EXPECT_TRUE(std::filesystem::exists(path)) << "the lock file is created";

  auto second = platform::FileLock::acquire(path, 20ms);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, std::errc::timed_out);

  // A waiter gets the lock once the holder lets go.
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto third = platform::FileLock::acquire(path, 60s);
    EXPECT_TRUE(third.ok());
    got = third.ok();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(got.load()) << "taken while still held";
  // Must come before the join, which would otherwise wait for a thread that is itself waiting for
  // this lock.
  held.reset();
  waiter.join();
  EXPECT_TRUE(got.load());
}

TEST(FileLock, AnUnusableLockFileIsAnError) {
  auto dir = platform::TempDir::create("file_lock_test_");
  ASSERT_TRUE(dir.ok());
  auto lock = platform::FileLock::acquire(dir.value().path() / "no" / "x.lock", 1s);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().code, std::errc::no_such_file_or_directory);
}

}  // namespace
