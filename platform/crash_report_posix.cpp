#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/crash_report.hpp"
#include "platform/fatal_signals.hpp"

namespace platform {

namespace {

using crash_detail::kFatalSignalCount;
using crash_detail::kFatalSignals;

// What each signal did before us (a sanitizer's handler, say), given back
// before the process dies so that it still sees the crash.
struct sigaction previous_actions[kFatalSignalCount];

std::atomic<bool> crashing{false};

void write_stderr(const char* bytes, unsigned long size) {
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, size);
    if (written <= 0)
      return;
    bytes += written;
    size -= static_cast<unsigned long>(written);
  }
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
  int index = 0;
  while (index < kFatalSignalCount && kFatalSignals[index].number != number)
    ++index;
  // Only the first crashing thread names the tests; another one dying at
  // the same moment must not repeat the lines.
  if (index < kFatalSignalCount && !crashing.exchange(true))
    crash_detail::write_crash_lines(kFatalSignals[index].what, write_stderr);
  if (index < kFatalSignalCount)
    ::sigaction(number, &previous_actions[index], nullptr);
  else
    ::signal(number, SIG_DFL);
  // A fault of the processor comes back when the instruction runs again,
  // now to the earlier handler; a signal sent with raise or kill does not,
  // so it is sent again.
  if (info == nullptr || info->si_code <= 0)
    ::raise(number);
}

constexpr std::size_t kCrashStackSize = 64 * 1024;

// The main thread's crash stack, for the rest of the process.
alignas(64) char main_crash_stack[kCrashStackSize];

// Unless a sanitizer gave the thread a stack already, which serves as well.
void give_main_thread_a_crash_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
    return;
  stack_t stack{};
  stack.ss_sp = main_crash_stack;
  stack.ss_size = kCrashStackSize;
  ::sigaltstack(&stack, nullptr);
}

// The other threads' crash stacks. Out of the threads' own stacks: a large
// frame there would be touched page by page for every new thread. Pages of
// the pool that no handler ever ran on cost no memory.
constexpr int kPoolSize = 256;
alignas(64) char crash_stack_pool[kPoolSize][kCrashStackSize];
std::atomic<bool> pool_taken[kPoolSize];
// The stack each thread had before it took its pool stack, by slot; only
// the thread holding the slot reads or writes its entry.
stack_t stacks_before_pool[kPoolSize];

int take_pool_stack() {
  for (int i = 0; i < kPoolSize; ++i) {
    if (!pool_taken[i].load(std::memory_order_relaxed) &&
        !pool_taken[i].exchange(true, std::memory_order_acquire))
      return i;
  }
  return -1;
}

}  // namespace

CrashStack::CrashStack() noexcept : slot_(take_pool_stack()) {
  if (slot_ < 0)
    return;
  stack_t stack{};
  stack.ss_sp = crash_stack_pool[slot_];
  stack.ss_size = kCrashStackSize;
  if (::sigaltstack(&stack, &stacks_before_pool[slot_]) != 0) {
    pool_taken[slot_].store(false, std::memory_order_release);
    slot_ = -1;
  }
}

// Given back before the thread ends: a sanitizer unmaps whatever stack it
// finds set when the thread ends.
CrashStack::~CrashStack() {
  if (slot_ < 0)
    return;
  ::sigaltstack(&stacks_before_pool[slot_], nullptr);
  pool_taken[slot_].store(false, std::memory_order_release);
}

void install_crash_reporter() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true))
    return;
  give_main_thread_a_crash_stack();
  for (int i = 0; i < kFatalSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
  }
}

}  // namespace platform
