// Tests that take the whole process down, one way each. Every run of this
// executable selects one of them (or the pair at the end).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "runner/runner.hpp"

RUNNER_TEST(raises_sigsegv) {
  std::raise(SIGSEGV);
}

RUNNER_TEST(raises_sigabrt) {
  std::abort();
}

#ifdef SIGBUS
RUNNER_TEST(raises_sigbus) {
  std::raise(SIGBUS);
}
#endif

RUNNER_TEST(raises_sigfpe) {
  std::raise(SIGFPE);
}

RUNNER_TEST(raises_sigill) {
  std::raise(SIGILL);
}

// Faults of the processor rather than signals sent by the test. The
// undefined-behaviour sanitizer would stop them before the processor sees
// them, so the two faulting functions go unchecked.
#if defined(__GNUC__) || defined(__clang__)
#define CRASH_SAMPLE_UNCHECKED __attribute__((no_sanitize("undefined")))
#else
#define CRASH_SAMPLE_UNCHECKED
#endif

namespace {

CRASH_SAMPLE_UNCHECKED void store_through(volatile int* where) {
  volatile int* volatile target = where;
  *target = 1;
}

// Both operands unknown to the compiler, or it folds 1 / x into a select.
CRASH_SAMPLE_UNCHECKED int divide(int dividend, int divisor) {
  volatile int a = dividend;
  volatile int b = divisor;
  return a / b;
}

// Each call keeps a frame the compiler cannot drop or turn into a loop.
CRASH_SAMPLE_UNCHECKED int recurse(int depth) {
  volatile int known = depth;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (known < 0)
    return frame[0];
  return recurse(depth + 1) + frame[0];
}

}  // namespace

RUNNER_TEST(overflows_the_stack) {
  volatile int sum = recurse(0);
  (void)sum;
}

RUNNER_TEST(writes_through_null) {
  store_through(nullptr);
}

RUNNER_TEST(divides_by_zero) {
  volatile int quotient = divide(1, 0);
  (void)quotient;
}

namespace {
std::atomic<bool> bystander_started{false};
}

// Run together with two threads: the crash comes while the bystander runs,
// and both are named.
RUNNER_TEST(pair_bystander) {
  bystander_started = true;
  for (;;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

RUNNER_TEST(pair_crasher) {
  while (!bystander_started)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::raise(SIGSEGV);
}

// Failures the runner cannot catch: they end the process through
// std::terminate. Each writes a line first, which must not be lost.
namespace {
void fails_where_nothing_may_escape() noexcept {
  runner::fail("raised where nothing may escape");
}
}  // namespace

RUNNER_TEST(uncatchable_in_noexcept) {
  std::cout << "written before the failure\n";
  fails_where_nothing_may_escape();
}

RUNNER_TEST(uncatchable_on_plain_thread) {
  std::thread helper([] {
    std::cout << "written before the failure\n";
    runner::fail("raised on a thread of the test's own");
  });
  helper.join();
}

// Run with one thread, by name: the JSON events of the first two results
// are out before the third test takes the process down.
RUNNER_TEST(stream_1_passes) {}

RUNNER_TEST(stream_2_passes) {}

RUNNER_TEST(stream_3_crashes) {
  std::raise(SIGSEGV);
}
