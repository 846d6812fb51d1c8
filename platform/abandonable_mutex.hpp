// A mutual-exclusion lock around a value that remembers when a holder
// failed (an exception unwound through it) while holding it: the value may
// then be half-changed, so later lockers are told instead of trusting it.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

template <class T>
class AbandonableMutex {
 public:
  // Access to the value while the lock is held. Move-only.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          unwinding_at_start_(other.unwinding_at_start_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (owner_ == nullptr)
        return;
      // More exceptions in flight than when the lock was taken: the holder
      // is failing right now, with the lock held.
      if (std::uncaught_exceptions() > unwinding_at_start_)
        owner_->abandoned_ = true;
      owner_->mutex_.unlock();
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class AbandonableMutex;
    explicit Guard(AbandonableMutex* owner)
        : owner_(owner), unwinding_at_start_(std::uncaught_exceptions()) {}
    AbandonableMutex* owner_;
    int unwinding_at_start_;
  };

  // Why a lock failed: an earlier holder failed while holding it.
  struct Abandoned {
    std::string description() const {
      return "lock abandoned: an earlier holder failed while holding it";
    }
  };

  // The outcome of lock(): the guard is always held (the lock is taken
  // either way); ok() tells whether the value can be trusted.
  class LockResult {
   public:
    bool ok() const { return !abandoned_; }
    explicit operator bool() const { return ok(); }
    Abandoned error() const { return {}; }
    // The guard, for callers that tolerate an abandoned value.
    Guard& guard() { return guard_; }
    Guard into_guard() && { return std::move(guard_); }

   private:
    friend class AbandonableMutex;
    LockResult(Guard guard, bool abandoned) : guard_(std::move(guard)), abandoned_(abandoned) {}
    Guard guard_;
    bool abandoned_;
  };

  AbandonableMutex() = default;
  explicit AbandonableMutex(T value) : value_(std::move(value)) {}
  AbandonableMutex(const AbandonableMutex&) = delete;
  AbandonableMutex& operator=(const AbandonableMutex&) = delete;

  LockResult lock() {
    mutex_.lock();
    Guard guard(this);
    return LockResult(std::move(guard), abandoned_.load());
  }

  // Takes the lock whether or not it was abandoned.
  Guard lock_ignoring_abandon() {
    mutex_.lock();
    return Guard(this);
  }

  bool is_abandoned() const { return abandoned_.load(); }

  // The value itself, for an owner that knows no one else holds the mutex.
  T into_inner() && { return std::move(value_); }

 private:
  mutable std::mutex mutex_;
  T value_{};
  std::atomic<bool> abandoned_{false};
};

}  // namespace platform
