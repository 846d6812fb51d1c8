/*
 * Keeps the names of running tests in a fixed table shared by all threads. A RunningMark claims a
 * slot and empties it when destroyed; write_crash_lines walks the table and sends a line for each
 * occupied slot to the given writer.
 */
#include "platform/crash_report.hpp"
#include "platform/fatal_signals.hpp"

#include <atomic>
#include <cstring>

namespace platform {

namespace {

// More than any machine runs tests at once; a slot is a pointer, so the
// table costs 2 KiB.
constexpr int kSlots = 256;

std::atomic<const char*> running_names[kSlots];

static_assert(std::atomic<const char*>::is_always_lock_free,
              "the crash handler reads the table without locks");

}  // namespace

RunningMark::RunningMark(const char* name) noexcept : slot_(-1) {
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    // Succeeds only on an empty slot, so two threads cannot claim the same one. A failed exchange
    // overwrites expected with the name found, so it is reset for each slot.
    if (running_names[i].compare_exchange_strong(expected, name, std::memory_order_acq_rel)) {
      slot_ = i;
      return;
    }
  }
}

RunningMark::~RunningMark() {
  if (slot_ >= 0)
    running_names[slot_].store(nullptr, std::memory_order_release);
}

namespace crash_detail {

const char* fatal_signal_words(int number) {
  for (int i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i].number == number)
      return kFatalSignals[i].what;
  }
  return nullptr;
}

void write_crash_lines(const char* what, WriteBytes write) {
  static constexpr char kPrefix[] = "error: test ";
  static constexpr char kMiddle[] = " crashed: ";
  for (int i = 0; i < kSlots; ++i) {
    const char* name = running_names[i].load(std::memory_order_acquire);
    if (name == nullptr)
      continue;
    // The size counts the closing NUL, which is left out: 13 - 1 = 12 bytes here.
    write(kPrefix, sizeof kPrefix - 1);
    write(name, std::strlen(name));
    write(kMiddle, sizeof kMiddle - 1);
    write(what, std::strlen(what));
    write("\n", 1);
  }
}

}  // namespace crash_detail

}  // namespace platform
