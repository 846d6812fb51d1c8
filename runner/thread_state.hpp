// What the runner keeps for each thread: its full name, where a failure of
// unknown origin is reported, its capture target and its failed-check
// record.
//
// The state is reached through a plain thread-local pointer, never through
// thread-local objects with destructors: with mingw-w64's emulated
// thread-local storage those destructors can run after the thread's storage
// is gone, and threads that end then corrupt the heap now and then.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace runner {

class CaptureBuffer;
class CheckRecord;

// Where a failure whose place is unknown (an exception of another type) is
// reported on a thread: the declaration of the test it runs for.
struct FailurePlace {
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
};

struct ThreadState {
  std::optional<std::string> name;  // absent: started without a name
  std::optional<FailurePlace> place;
  std::shared_ptr<CaptureBuffer> capture;
  std::shared_ptr<CheckRecord> checks;
};

// The calling thread's state; null when nothing was ever set on it.
ThreadState* find_thread_state();

// The calling thread's state, made on first use. A thread started by the
// runner owns its state (ThreadStateScope); any other thread gets one that
// lasts until the process ends.
ThreadState& thread_state();

// Gives the calling thread a state of its own for the scope's lifetime.
class ThreadStateScope {
 public:
  ThreadStateScope();
  ~ThreadStateScope();
  ThreadStateScope(const ThreadStateScope&) = delete;
  ThreadStateScope& operator=(const ThreadStateScope&) = delete;

 private:
  ThreadState state_;
  ThreadState* previous_;
};

}  // namespace runner
