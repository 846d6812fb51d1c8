#include "runner/run/threads.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/crash_report.hpp"
#include "platform/thread.hpp"
#include "runner/capture.hpp"
#include "runner/checks.hpp"
#include "runner/decimal.hpp"
#include "runner/failure_place.hpp"
#include "runner/failure_report.hpp"
#include "runner/thread_name.hpp"
#include "runner/thread_state.hpp"

namespace runner {

// Shared by the handle and the thread; whichever lets go last frees it.
struct ThreadHandle::State {
  std::atomic<int> references{2};
  platform::NativeThread native;
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  bool failed = false;

  void release() {
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }
};

namespace {

// What a new thread needs before it runs its entry.
struct Start {
  ThreadHandle::State* state;
  std::optional<std::string> name;
  CaptureTarget target;
  CheckTarget checks;
  std::optional<FailurePlace> place;
  detail::ThreadEntry entry;
  void* context;
};

void thread_main(void* raw) {
  // So that the crash handler still has room when the thread's code
  // overflows its stack.
  const platform::CrashStack crash_stack;
  ThreadStateScope thread_state;
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  set_current_thread_name(std::move(start->name));
  set_capture_target(std::move(start->target));
  set_check_target(std::move(start->checks));
  set_current_failure_place(std::move(start->place));
  ThreadHandle::State* state = start->state;
  bool failed = false;
  try {
    start->entry(start->context);
  } catch (...) {
    report_caught_failure();
    failed = true;
  }
  start.reset();
  {
    std::lock_guard lock(state->mutex);
    state->ended = true;
    state->failed = failed;
  }
  state->ended_signal.notify_all();
  state->release();
}

}  // namespace

std::optional<std::size_t> parse_stack_size(std::string_view value) {
  const auto parsed = parse_decimal(value, SIZE_MAX);
  if (!parsed)
    return std::nullopt;
  return static_cast<std::size_t>(parsed.value());
}

namespace {
// Set by the process entry before any thread starts; read by every start.
std::atomic<std::size_t> g_stack_size{kDefaultStackSize};
}  // namespace

std::size_t thread_stack_size() {
  return g_stack_size.load(std::memory_order_relaxed);
}

void apply_stack_setting(const Settings& settings) {
  const std::optional<std::string> value = settings.raw(kMinStackSetting);
  const std::size_t size =
      value ? parse_stack_size(*value).value_or(kDefaultStackSize) : kDefaultStackSize;
  g_stack_size.store(size < kStackSizeFloor ? kStackSizeFloor : size, std::memory_order_relaxed);
}

std::string describe_thread_error(int error) {
  return platform::os_error_from_errno(error).description;
}

ThreadLaunch launch_thread(std::optional<std::string> name, detail::ThreadEntry entry,
                           void* context, detail::ThreadEntry discard) {
  auto* state = new ThreadHandle::State();
  auto* start =
      new Start{state, std::move(name), capture_target(), check_target(), current_failure_place(),
                entry, context};
  // The new thread names itself, for the system and for failure reports,
  // before it runs anything else.
  const platform::ThreadStart started =
      platform::start_thread({}, thread_stack_size(), thread_main, start);
  ThreadLaunch launch;
  if (!started.started) {
    delete start;
    delete state;
    if (discard != nullptr)
      discard(context);
    launch.would_block = started.would_block;
    launch.error = started.error.description;
    launch.handle = ThreadHandle::failed(started.error.code.value());
    return launch;
  }
  // The handle field is written before the thread can be joined: only the
  // handle's owner joins, and it gets the handle from here.
  state->native = started.thread;
  launch.handle = ThreadHandle(state);
  return launch;
}

// ---- ThreadHandle ------------------------------------------------------

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept
    : state_(other.state_), error_(other.error_) {
  other.state_ = nullptr;
  other.error_ = 0;
}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr) {
      platform::detach_thread(state_->native);
      state_->release();
    }
    state_ = other.state_;
    error_ = other.error_;
    other.state_ = nullptr;
    other.error_ = 0;
  }
  return *this;
}

ThreadHandle::~ThreadHandle() {
  if (state_ != nullptr) {
    platform::detach_thread(state_->native);
    state_->release();
  }
}

const char* ThreadHandle::error_description() const {
  // Handed out as a plain pointer, so each distinct text is kept for good.
  static std::mutex mutex;
  static std::map<int, std::string> texts;
  std::lock_guard lock(mutex);
  auto [it, inserted] = texts.try_emplace(error_);
  if (inserted)
    it->second = describe_thread_error(error_);
  return it->second.c_str();
}

bool ThreadHandle::join() {
  if (state_ == nullptr)
    return false;
  platform::join_thread(state_->native);
  bool failed;
  {
    std::lock_guard lock(state_->mutex);
    failed = state_->failed;
  }
  state_->release();
  state_ = nullptr;
  return !failed;
}

bool ThreadHandle::join_for(std::uint64_t timeout_ms) {
  if (state_ == nullptr)
    return false;
  {
    // Beyond about a century a bounded wait is an unbounded one; clamping
    // keeps the deadline arithmetic from overflowing.
    constexpr std::uint64_t kLongest = 100ULL * 365 * 24 * 3600 * 1000;
    const auto timeout = std::chrono::milliseconds(timeout_ms < kLongest ? timeout_ms : kLongest);
    std::unique_lock lock(state_->mutex);
    if (!state_->ended_signal.wait_for(lock, timeout, [&] { return state_->ended; }))
      return false;
  }
  join();
  return true;
}

namespace detail {
ThreadHandle spawn_thread(ThreadEntry entry, void* context, ThreadEntry discard) {
  return launch_thread(std::nullopt, entry, context, discard).handle;
}
}  // namespace detail

}  // namespace runner
