/*
 * Checks a mutex that owns its value and remembers when a holder was unwound by an exception.
 * lock() gives a result that carries a guard whether or not ok() is true, while
 * lock_ignoring_abandon() gives the guard directly. Inner scopes and temporaries end each guard
 * before the same thread locks again.
 */
#include "platform/abandonable_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::AbandonableMutex;

TEST(AbandonableMutex, GuardGivesAccessAndChangesPersist) {
  AbandonableMutex<std::string> text;
  {
    auto locked = text.lock();
    ASSERT_TRUE(locked.ok());
    *locked.guard() += "line";
    locked.guard()->push_back('\n');
  }
  auto again = text.lock();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again.guard(), "line\n");
  EXPECT_FALSE(text.is_abandoned());
}

TEST(AbandonableMutex, HolderFailingWhileHoldingAbandonsIt) {
  AbandonableMutex<int> value(1);
  EXPECT_THROW(
      {
        auto locked = value.lock();
        *locked.guard() = 2;
        throw std::runtime_error("holder fails");
      },
      std::runtime_error);

  EXPECT_TRUE(value.is_abandoned());
  auto locked = value.lock();
  EXPECT_FALSE(locked.ok());
  EXPECT_FALSE(locked.error().description().empty());
  // The lock is held all the same, and the value is there for callers that
  // tolerate it.
  EXPECT_EQ(*locked.guard(), 2);
}

TEST(AbandonableMutex, AbandonedStateStaysAndCanBeIgnored) {
  AbandonableMutex<int> value(5);
  try {
    auto guard = value.lock_ignoring_abandon();
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(value.lock().ok());
  // The temporary result lets go of the lock at the end of its statement, so this second call can
  // take it; locking alone does not clear the mark.
  EXPECT_FALSE(value.lock().ok()) << "abandonment is remembered";
  auto guard = value.lock_ignoring_abandon();
  EXPECT_EQ(*guard, 5);
}

TEST(AbandonableMutex, LockTakenAndReleasedDuringUnwindingIsNotAbandoned) {
  AbandonableMutex<int> value(0);
  // The lock is taken and released while an exception is already in flight, so the guard must tell
  // a failure that began before it from one that began under it.
  struct TouchesOnUnwind {
    AbandonableMutex<int>& value;
    ~TouchesOnUnwind() {
      auto locked = value.lock();
      *locked.guard() += 1;
    }
  };
  try {
    TouchesOnUnwind touch{value};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
  auto locked = value.lock();
  EXPECT_TRUE(locked.ok());
  EXPECT_EQ(*locked.guard(), 1);
}

TEST(AbandonableMutex, MovedGuardUnlocksOnce) {
  AbandonableMutex<int> value(0);
  {
    auto first = value.lock_ignoring_abandon();
    // Both destructors still run, but only second holds the lock by then.
    auto second = std::move(first);
    *second = 3;
  }
  auto moved_out = value.lock().into_guard();
  EXPECT_EQ(*moved_out, 3);
}

TEST(AbandonableMutex, ExcludesConcurrentHolders) {
  AbandonableMutex<long> counter(0);
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        auto locked = counter.lock();
        // A read-modify-write in two steps: torn without exclusion.
        const long seen = *locked.guard();
        *locked.guard() = seen + 1;
      }
    });
  }
  // into_inner below takes the value without a guard, so every thread must have finished first.
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(std::move(counter).into_inner(), 4L * kRounds);
}

}  // namespace
