#include "runner/checks.hpp"

#include "runner/failure.hpp"

namespace runner {
namespace {

thread_local CheckTarget t_record;

}  // namespace

void CheckRecord::note_failure(std::string_view text) {
  std::lock_guard lock(mutex_);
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
  return t_record;
}

void set_check_target(CheckTarget target) {
  t_record = std::move(target);
}

void report_failed_check(std::string text, const SourceLocation& where) {
  CheckRecord* record = t_record.get();
  if (record == nullptr)
    raise_failure(std::move(text), where);
  write_failure_report(text, where);
  record->note_failure(text);
}

}  // namespace runner
