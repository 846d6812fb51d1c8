/*
 * Routes a failed check to the calling thread's record, or raises it as a failure when the thread
 * has none.
 */
#include "runner/checks.hpp"

#include "runner/failure_report.hpp"
#include "runner/test_failure.hpp"
#include "runner/thread_state.hpp"

namespace runner {
void CheckRecord::note_failure(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Later failures leave the first text in place.
  if (failed_)
    return;
  failed_ = true;
  first_text_ = text;
}

std::optional<std::string> CheckRecord::first_failure() {
  std::lock_guard lock(mutex_);
  if (!failed_)
    return std::nullopt;
  return first_text_;
}

CheckTarget check_target() {
  const ThreadState* state = find_thread_state();
  return state == nullptr ? nullptr : state->checks;
}

void set_check_target(CheckTarget target) {
  // Without thread state there is no target to clear.
  if (!target && find_thread_state() == nullptr)
    return;
  thread_state().checks = std::move(target);
}

void report_failed_check(std::string text, const SourceLocation& where) {
  const ThreadState* state = find_thread_state();
  CheckRecord* record = state == nullptr ? nullptr : state->checks.get();
  // raise_failure must not return: text has been moved from and record is null below.
  if (record == nullptr)
    raise_failure(std::move(text), where);
  // Every failed check is reported, though the record keeps only the first.
  write_failure_report(text, where);
  record->note_failure(text);
}

}  // namespace runner
