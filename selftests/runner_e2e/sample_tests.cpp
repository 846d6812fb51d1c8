// Tests of every kind for the runner's end-to-end suite. Names starting with
// "fails_" fail on purpose; the suite's goldens depend on the names, the
// texts and the lines below, so keep them in step when editing.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "runner/bencher.hpp"
#include "runner/runner.hpp"

RUNNER_TEST(passes) {}

RUNNER_TEST(passes_printing) {
  std::cout << "hello from passes_printing\n";
  runner::print("printed through the runner\n");
}

RUNNER_TEST(passes_thread_printing) {
  runner::ThreadHandle helper =
      runner::spawn_thread([] { runner::print("printed by a spawned thread\n"); });
  helper.join();
}

RUNNER_TEST(fails_plain) {
  runner::fail("plain failure message");
}

RUNNER_TEST(fails_with_output) {
  std::cout << "output before the failure\n";
  runner::assert_eq(1 + 1, 3, "arithmetic is off");
}

RUNNER_TEST(runner::should_panic(), fails_should_panic_without_panic) {}

RUNNER_TEST(runner::should_panic("expected text"), fails_wrong_panic_message) {
  runner::fail("some other text");
}

RUNNER_TEST(runner::should_panic(), should_panic_any) {
  runner::fail("any failure will do");
}

RUNNER_TEST(runner::should_panic("needle"), should_panic_with_message) {
  runner::fail("a haystack with a needle in it");
}

RUNNER_TEST(runner::ignore(), ignored_plain) {
  runner::fail("ignored tests do not run");
}

RUNNER_TEST(runner::ignore("needs a network"), ignored_with_message) {}

// Ignored so that normal runs stay quick.
RUNNER_TEST(runner::ignore("slow"), ignored_slow) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

RUNNER_BENCH(a) {
  std::string text = "benchmark";
  bencher.iter([&] { return text.size(); });
}

RUNNER_BENCH(abc) {
  std::uint64_t x = 1;
  bencher.iter([&] { return x = x * 3 + 1; });
}
