#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "platform/crash_report.hpp"

namespace platform {

namespace {

using crash_detail::kFatalSignalCount;
using crash_detail::kFatalSignals;

// Room for every watched signal.
constexpr int kCount = 8;

// What each signal did before us (a sanitizer's handler, say), given back
// before the process dies so that it still sees the crash.
struct sigaction previous_actions[kCount];

std::atomic<bool> crashing{false};

// The handler's own stacks, one per running-name slot: a test that
// overflows its stack leaves no room on it for the handler. They are never
// written unless a handler runs on them, so their pages cost no memory.
constexpr std::size_t kCrashStackSize = 64 * 1024;
constexpr int kCrashStackCount = 256;
alignas(64) char crash_stacks[kCrashStackCount][kCrashStackSize];
// What each slot's thread had before (a sanitizer's stack, say).
stack_t previous_stacks[kCrashStackCount];
bool replaced[kCrashStackCount];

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

}  // namespace

namespace crash_detail {

void enter_crash_stack(int slot) noexcept {
  if (slot >= kCrashStackCount)
    return;
  stack_t stack{};
  stack.ss_sp = crash_stacks[slot];
  stack.ss_size = kCrashStackSize;
  replaced[slot] = ::sigaltstack(&stack, &previous_stacks[slot]) == 0;
}

void leave_crash_stack(int slot) noexcept {
  if (slot < kCrashStackCount && replaced[slot])
    ::sigaltstack(&previous_stacks[slot], nullptr);
}

}  // namespace crash_detail

void install_crash_reporter() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true))
    return;
  for (int i = 0; i < kFatalSignalCount && i < kCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
  }
}

}  // namespace platform
