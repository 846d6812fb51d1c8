// Native threads: start one with a name and a stack size, wait for it or
// let it go, and ask about the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

// An opaque handle of a started native thread.
struct NativeThread {
  std::uint64_t value = 0;
};

using NativeThreadEntry = void (*)(void* context);

struct ThreadStart {
  bool started = false;
  // The system refused because it would have to block (the thread limit is
  // reached, or there is no memory for the stack right now).
  bool would_block = false;
  // When not started: why. Thread starts report the C runtime's error
  // numbers on every system, so the code is os_error_from_errno's.
  OsError error;
  NativeThread thread;
};

// The smallest stack a thread can be given; smaller requests are raised to it.
std::size_t minimum_stack_size();

// Starts `entry(context)` on a new thread with at least `stack_size` bytes of
// stack. A non-empty `os_name` becomes the thread's name as the system shows
// it; systems limit its length, so it may be cut short there (keep the full
// name elsewhere when it matters). When the thread does not start, `entry`
// is never called and the caller still owns `context`.
ThreadStart start_thread(std::string_view os_name, std::size_t stack_size, NativeThreadEntry entry,
                         void* context);

// Waits for a started thread to end. Each started thread is joined or
// detached exactly once.
void join_thread(NativeThread thread);
void detach_thread(NativeThread thread);

// The system's numeric id of the calling thread.
std::uint64_t current_thread_id();
// True on the process's initial thread.
bool is_main_thread();
// Sets the calling thread's name as the system shows it (cut to the
// system's limit).
void set_current_thread_name(std::string_view name);
// The calling thread's name as the system shows it.
std::string current_thread_os_name();

}  // namespace platform
