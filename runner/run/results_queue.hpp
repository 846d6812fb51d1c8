// The unbounded queue through which workers hand finished tests to the run loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "runner/records.hpp"

namespace runner {

class ResultsQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // Never blocks.
  void put(FinishedTest finished) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(finished));
    }
    ready_.notify_one();
  }

  FinishedTest take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty(); });
    return pop_front();
  }

  // Waits until a result arrives or the deadline passes.
  std::optional<FinishedTest> take_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [&] { return !items_.empty(); }))
      return std::nullopt;
    return pop_front();
  }

  // Waits until a result arrives or `give_up()` holds. `give_up` is asked
  // under the queue's lock, first and again after each wake().
  template <typename GiveUp>
  std::optional<FinishedTest> take_unless(GiveUp give_up) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || give_up(); });
    if (items_.empty())
      return std::nullopt;
    return pop_front();
  }

  // Has a waiting take_unless ask its `give_up` again.
  void wake() {
    { std::lock_guard lock(mutex_); }
    ready_.notify_all();
  }

 private:
  FinishedTest pop_front() {
    FinishedTest f = std::move(items_.front());
    items_.pop_front();
    return f;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<FinishedTest> items_;
};

}  // namespace runner
