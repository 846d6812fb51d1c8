#include "runner/thread_state.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "runner/capture.hpp"
#include "runner/failure_place.hpp"
#include "runner/thread_name.hpp"

namespace {

using runner::find_thread_state;
using runner::ThreadStateScope;

// A thread nobody set anything on has no state, and clearing what it never
// had does not make one (so plain threads cost nothing).
TEST(ThreadState, AThreadWithNothingSetHasNoState) {
  std::thread([] {
    EXPECT_EQ(find_thread_state(), nullptr);
    runner::set_capture_target(nullptr);
    runner::set_current_failure_place(std::nullopt);
    runner::set_current_thread_name(std::nullopt);
    EXPECT_EQ(find_thread_state(), nullptr);
    EXPECT_EQ(runner::current_thread_name(), "<unnamed>");
  }).join();
}

// A scope owns the thread's state while it lives; the state set inside it
// is gone with it, and what the thread had before comes back.
TEST(ThreadState, AScopeOwnsTheStateAndRestoresThePrevious) {
  std::thread([] {
    runner::set_current_failure_place(runner::FailurePlace{"outer.cpp", 1, 2});
    const runner::ThreadState* outer = find_thread_state();
    ASSERT_NE(outer, nullptr);
    {
      ThreadStateScope scope;
      EXPECT_NE(find_thread_state(), outer);
      EXPECT_FALSE(runner::current_failure_place().has_value());
      runner::set_current_failure_place(runner::FailurePlace{"inner.cpp", 3, 4});
      ASSERT_TRUE(runner::current_failure_place().has_value());
      EXPECT_EQ(runner::current_failure_place()->file, "inner.cpp");
    }
    EXPECT_EQ(find_thread_state(), outer);
    ASSERT_TRUE(runner::current_failure_place().has_value());
    EXPECT_EQ(runner::current_failure_place()->file, "outer.cpp");
  }).join();
}

}  // namespace
