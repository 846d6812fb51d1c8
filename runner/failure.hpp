// Raised failures and the failure report every raised failure writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runner/runner.hpp"

namespace runner {

// The exception that carries a test's raised failure. The report has been
// written at the point of the raise? No: the catcher writes it (see
// write_failure_report), so a failure raised outside a test still reports.
struct TestFailure {
  std::string text;
  SourceLocation where;
};

// Writes the failure report for the current thread ("\nthread 'NAME' (ID)
// panicked at FILE:LINE:COL:\nTEXT\n" and the backtrace note or a
// backtrace per RUNNER_BACKTRACE) to the thread's capture target, or to
// standard error when it has none.
void write_failure_report(std::string_view text, const SourceLocation& where);

// An internal failure of the runner on the main thread: the failure report
// for the calling thread on standard error, then exit status 101.
[[noreturn]] void internal_failure(std::string_view text,
                                   SourceLocation where = SourceLocation::current());

inline constexpr const char* kBacktraceSetting = "RUNNER_BACKTRACE";

}  // namespace runner
