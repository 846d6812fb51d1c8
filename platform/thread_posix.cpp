/*
 * Implements the thread calls on pthreads, with Linux system calls for the ids. A start copies the
 * entry, its context and the shortened name into a heap block, which passes to the new thread once
 * pthread_create succeeds and is otherwise freed by the starter. A handle travels as the bytes of
 * a pthread_t inside a 64-bit value, so joining and detaching first copy those bytes back.
 */
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uint64_t));

pthread_t to_pthread(NativeThread thread) {
  pthread_t handle{};
  std::memcpy(&handle, &thread.value, sizeof handle);
  return handle;
}

NativeThread from_pthread(pthread_t handle) {
  NativeThread thread;
  std::memcpy(&thread.value, &handle, sizeof handle);
  return thread;
}

// Linux keeps at most 15 bytes of a thread's name. Cut at a character
// boundary so tools that show the name never see half a UTF-8 sequence.
std::string os_visible_name(std::string_view name) {
  constexpr std::size_t kLimit = 15;
  if (name.size() <= kLimit)
    return std::string(name);
  std::size_t end = kLimit;
  // name[end] is the first byte cut off; while it is a continuation byte the cut would split a
  // character, so it moves back to the lead byte. A two-byte character at indexes 14 and 15 thus
  // leaves 14 bytes.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
    --end;
  return std::string(name.substr(0, end));
}

struct Trampoline {
  NativeThreadEntry entry;
  void* context;
  std::string os_name;
};

void* trampoline_main(void* raw) {
  Trampoline* t = static_cast<Trampoline*>(raw);
  const NativeThreadEntry entry = t->entry;
  void* const context = t->context;
  if (!t->os_name.empty())
    pthread_setname_np(pthread_self(), t->os_name.c_str());
  // Freed before the entry runs, which may last as long as the thread; hence the copies of entry
  // and context above.
  delete t;
  entry(context);
  return nullptr;
}

std::size_t round_up_to_page(std::size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
  // Close to SIZE_MAX the sum below could wrap to a tiny size, so such a request is rounded down.
  // Otherwise, with 4096-byte pages, 20000 becomes 20480.
  if (size > SIZE_MAX - p)
    return size - size % p;
  return (size + p - 1) / p * p;
}

}  // namespace

std::size_t minimum_stack_size() {
  return PTHREAD_STACK_MIN;
}

ThreadStart start_thread(std::string_view os_name, std::size_t stack_size, NativeThreadEntry entry,
                         void* context) {
  ThreadStart result;
  pthread_attr_t attr;
  // The pthread calls return their error number, so rc is used and not errno.
  int rc = pthread_attr_init(&attr);
  if (rc != 0) {
    result.error = os_error_from_errno(rc);
    result.would_block = rc == EAGAIN;
    return result;
  }
  std::size_t size = stack_size < minimum_stack_size() ? minimum_stack_size() : stack_size;
  size = round_up_to_page(size);
  rc = pthread_attr_setstacksize(&attr, size);
  if (rc == 0) {
    auto* t = new Trampoline{entry, context, os_visible_name(os_name)};
    pthread_t handle{};
    rc = pthread_create(&handle, &attr, trampoline_main, t);
    if (rc == 0) {
      result.started = true;
      result.thread = from_pthread(handle);
    } else {
      delete t;
    }
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    result.error = os_error_from_errno(rc);
    result.would_block = rc == EAGAIN;
  }
  return result;
}

void join_thread(NativeThread thread) {
  pthread_join(to_pthread(thread), nullptr);
}

void detach_thread(NativeThread thread) {
  pthread_detach(to_pthread(thread));
}

std::uint64_t current_thread_id() {
  return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

bool is_main_thread() {
  // On Linux the initial thread's id equals the process id.
  return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void set_current_thread_name(std::string_view name) {
  pthread_setname_np(pthread_self(), os_visible_name(name).c_str());
}

std::string current_thread_os_name() {
  char buffer[64] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
    return {};
  return buffer;
}

}  // namespace platform
