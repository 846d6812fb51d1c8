// Starting the runner's threads: test workers and threads tests start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runner/runner.hpp"
#include "runner/settings.hpp"

namespace runner {

inline constexpr std::size_t kDefaultStackSize = 2 * 1024 * 1024;
// The least stack a thread gets whatever the setting asks: room for the
// runner's own frames around a test (failure reports, capture, the crash
// handler's set-up) and a test's usual ones. The system's own minimum is
// far below what those need, and a thread that overflows its stack takes
// the whole process down.
inline constexpr std::size_t kStackSizeFloor = 64 * 1024;

// The stack size for new threads: 2 MiB until the process entry applies
// the stack setting.
std::size_t thread_stack_size();
// Applies the stack setting: its value when it is decimal digits with an
// optional leading "+", raised to kStackSizeFloor, else 2 MiB.
void apply_stack_setting(const Settings& settings);
// How one value of the setting reads (none: use the default).
std::optional<std::size_t> parse_stack_size(std::string_view value);

struct ThreadLaunch {
  ThreadHandle handle;  // valid when started
  bool would_block = false;
  // When not started: the system's description of why.
  std::string error;
};

// Starts `entry(context)` on a new thread named `name` (absent: unnamed)
// that begins with the caller's capture target and failure place. A raised
// failure that ends the thread is caught there and reported. When the thread
// does not start, `discard(context)` is called instead.
ThreadLaunch launch_thread(std::optional<std::string> name, detail::ThreadEntry entry,
                           void* context, detail::ThreadEntry discard);

// "Resource temporarily unavailable (os error 11)" and the like, for a C
// runtime error number (ThreadHandle::failed's).
std::string describe_thread_error(int error);

}  // namespace runner
