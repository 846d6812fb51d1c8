#include "runner/thread_state.hpp"

#include <deque>
#include <mutex>

#include "runner/capture.hpp"
#include "runner/checks.hpp"

namespace runner {
namespace {

thread_local ThreadState* t_state = nullptr;

// States of threads the runner did not start. Never freed: such a thread
// may use its state until the process ends, and nothing tells the runner
// when it ends.
ThreadState& lasting_state() {
  static std::mutex mutex;
  static auto* states = new std::deque<ThreadState>;
  std::lock_guard lock(mutex);
  return states->emplace_back();
}

}  // namespace

ThreadState* find_thread_state() {
  return t_state;
}

ThreadState& thread_state() {
  if (t_state == nullptr)
    t_state = &lasting_state();
  return *t_state;
}

ThreadStateScope::ThreadStateScope() : previous_(t_state) {
  t_state = &state_;
}

ThreadStateScope::~ThreadStateScope() {
  t_state = previous_;
}

}  // namespace runner
