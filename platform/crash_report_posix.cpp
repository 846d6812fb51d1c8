#include <signal.h>
#include <unistd.h>

#include <atomic>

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

}  // namespace

static_assert(sizeof(stack_t) <= 32 && alignof(stack_t) <= 8,
              "CrashStack keeps the earlier stack_t in its own bytes");

CrashStack::CrashStack() noexcept {
  stack_t stack{};
  stack.ss_sp = bytes_;
  stack.ss_size = kCrashStackSize;
  replaced_ = ::sigaltstack(&stack, reinterpret_cast<stack_t*>(previous_)) == 0;
}

// Given back before the frame goes: the thread's exit code would otherwise
// run on memory the system takes for the signal stack.
CrashStack::~CrashStack() {
  if (replaced_)
    ::sigaltstack(reinterpret_cast<const stack_t*>(previous_), nullptr);
}

void install_crash_reporter() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true))
    return;
  give_main_thread_a_crash_stack();
  for (int i = 0; i < kFatalSignalCount && i < kCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
  }
}

}  // namespace platform
