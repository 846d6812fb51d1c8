#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_settings.hpp"
#include "platform/thread.hpp"
#include "runner/capture.hpp"
#include "runner/run/threads.hpp"
#include "runner/thread_name.hpp"

namespace {

// A one-shot signal between threads.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }
  // False when the gate is still shut after `limit`.
  bool wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(Threads, ParsesTheStackSetting) {
  struct Case {
    const char* text;
    std::optional<std::size_t> size;
  };
  const std::vector<Case> cases = {
      {"4096", 4096},
      {"+65536", 65536},
      {"0", 0},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1k", std::nullopt},
      {"0x10", std::nullopt},
      {"18446744073709551615", std::size_t{18446744073709551615ULL}},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(runner::parse_stack_size(c.text), c.size);
  }
}

TEST(Threads, JoinReportsWhetherTheThreadRaised) {
  runner::ThreadHandle fine = runner::spawn_thread([] {});
  ASSERT_TRUE(fine.valid());
  EXPECT_TRUE(fine.join());
  EXPECT_FALSE(fine.valid());

  // Reports of these failures land in this capture buffer, not the console.
  runner::ThreadHandle raised = runner::spawn_thread([] {
    runner::set_capture_target(std::make_shared<runner::CaptureBuffer>());
    runner::fail("bad");
  });
  EXPECT_FALSE(raised.join());
  runner::ThreadHandle foreign = runner::spawn_thread([] {
    runner::set_capture_target(std::make_shared<runner::CaptureBuffer>());
    throw 3.5;
  });
  EXPECT_FALSE(foreign.join());
}

TEST(Threads, BoundedJoinWaitsOnlyForAnEndedThread) {
  Gate release;
  runner::ThreadHandle t = runner::spawn_thread([&] { release.wait(); });
  // The thread cannot end before the gate opens, so this wait must expire.
  EXPECT_FALSE(t.join_for(20));
  EXPECT_TRUE(t.valid());
  release.open();
  EXPECT_TRUE(t.join_for(60'000));  // generous: only a hang guard
  EXPECT_FALSE(t.valid());
}

TEST(Threads, DroppingTheHandleLeavesTheThreadRunning) {
  // Shared: the detached thread may still be inside open() when this ends.
  auto release = std::make_shared<Gate>();
  auto finished = std::make_shared<Gate>();
  auto dropped = std::make_shared<Gate>();
  // The handle is dropped on a helper thread, while its thread is held, so
  // that a drop that waits for the thread fails this test instead of
  // hanging it.
  std::thread dropper([release, finished, dropped] {
    {
      runner::ThreadHandle t = runner::spawn_thread([release, finished] {
        release->wait();
        finished->open();
      });
    }
    dropped->open();
  });
  const bool drop_returned = dropped->wait_for(std::chrono::seconds(10));
  release->open();  // lets a drop that waits go on too
  dropper.join();
  EXPECT_TRUE(drop_returned) << "dropping the handle waited for its thread";
  EXPECT_TRUE(finished->wait_for(std::chrono::seconds(60)))
      << "the thread of a dropped handle did not run to its end";
}

TEST(Threads, MovingAHandleMovesTheThread) {
  Gate release;
  runner::ThreadHandle a = runner::spawn_thread([&] { release.wait(); });
  runner::ThreadHandle b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_TRUE(b.valid());
  runner::ThreadHandle c;
  c = std::move(b);
  release.open();
  EXPECT_TRUE(c.join());
}

TEST(Threads, AFailedStartDescribesTheSystemError) {
  const runner::ThreadHandle h = runner::ThreadHandle::failed(EAGAIN);
  EXPECT_FALSE(h.valid());
#if defined(_WIN32)
  // Thread starts fail with the C runtime's errno, which is not the system's
  // numbering there.
  EXPECT_STREQ(h.error_description(), "Resource temporarily unavailable (C runtime error EAGAIN)");
  EXPECT_EQ(runner::describe_thread_error(EINVAL), "Invalid argument (C runtime error EINVAL)");
#else
  EXPECT_STREQ(h.error_description(), "Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(runner::describe_thread_error(EINVAL), "Invalid argument (os error 22)");
#endif
}

TEST(Threads, NamedThreadsCarryTheirNameToTheSystemCutShort) {
  struct Case {
    std::string name;
    std::string os_name;
  };
#if defined(_WIN32)
  // Windows keeps a thread's whole description.
  const std::vector<Case> cases = {
      {"short", "short"},
      {"a_name_much_longer_than_fifteen_bytes", "a_name_much_longer_than_fifteen_bytes"},
      {"abcdefghijklmn\xc3\xa9z", "abcdefghijklmn\xc3\xa9z"},
  };
#else
  const std::vector<Case> cases = {
      {"short", "short"},
      {"exactly_15_byte", "exactly_15_byte"},
      {"sixteen_bytes_xy", "sixteen_bytes_x"},
      // Never cut inside a character: "é" is two bytes at offsets 14 and 15.
      {"abcdefghijklmn\xc3\xa9z", "abcdefghijklmn"},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen_os;
    std::string seen_full;
    auto entry = [&] {
      seen_os = platform::current_thread_os_name();
      seen_full = runner::current_thread_name();
    };
    runner::ThreadLaunch launch = runner::launch_thread(
        c.name, [](void* f) { (*static_cast<decltype(entry)*>(f))(); }, &entry, nullptr);
    ASSERT_TRUE(launch.handle.join());
    EXPECT_EQ(seen_os, c.os_name);
    EXPECT_EQ(seen_full, c.name);
  }
}

TEST(Threads, TheStackSizeComesFromTheSettingAndDefaultsToTwoMebibytes) {
  EXPECT_EQ(runner::thread_stack_size(), 2u * 1024 * 1024);
  struct Case {
    const char* value;
    std::size_t size;
  };
  for (const Case& c : {Case{"123456", 123456}, Case{"+65536", 65536},
                        Case{"12k", 2u * 1024 * 1024}, Case{"", 2u * 1024 * 1024},
                        // Below what a thread can run with: raised to the floor.
                        Case{"0", 64 * 1024}, Case{"1", 64 * 1024}, Case{"16384", 64 * 1024},
                        Case{"65535", 64 * 1024}}) {
    const test_support::ScopedStackSetting setting(c.value);
    EXPECT_EQ(runner::thread_stack_size(), c.size) << c.value;
  }
  EXPECT_EQ(runner::thread_stack_size(), 2u * 1024 * 1024);
}

}  // namespace
