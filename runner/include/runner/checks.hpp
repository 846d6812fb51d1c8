// Checks that continue: a failed check writes its failure report at once
// and is noted in the record of the test it runs for; the test fails when
// it ends.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runner/runner.hpp"

namespace runner {

// The failed checks of one running test, shared by its worker and every
// thread it starts.
class CheckRecord {
 public:
  void note_failure(std::string_view text);
  // The text of the first failed check, if any failed.
  std::optional<std::string> first_failure();

 private:
  std::mutex mutex_;
  bool failed_ = false;
  std::string first_text_;
};

using CheckTarget = std::shared_ptr<CheckRecord>;

// The record the calling thread's failed checks go to (null when the
// thread runs for no test). Threads started through the runner inherit it.
CheckTarget check_target();
void set_check_target(CheckTarget target);

// A failed check: its report now, then a note in the thread's record. A
// thread that runs for no test raises the failure instead, so that it is
// not lost.
void report_failed_check(std::string text, const SourceLocation& where);

}  // namespace runner
