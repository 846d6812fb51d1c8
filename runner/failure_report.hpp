// The failure report every raised failure writes: its text, where it goes,
// and the reports of a caught failure of any type and of an internal
// failure of the runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/internal_error.hpp"
#include "runner/runner.hpp"
#include "runner/test_failure.hpp"

namespace runner {

// Writes the failure report for the current thread ("\nthread 'NAME' (ID)
// panicked at FILE:LINE:COL:\nTEXT\n", the context lines, and the backtrace
// note or a backtrace per RUNNER_BACKTRACE) to the thread's capture target,
// or to standard error when it has none. The context is the thread's
// current one.
void write_failure_report(std::string_view text, const SourceLocation& where);
// The report of a caught failure, with the stack and context of its raise.
void write_failure_report(const TestFailure& failure);

// The failure report of an internal failure, for the calling thread, on
// standard error (whatever the thread's capture target).
void write_internal_failure(const InternalError& error);

// Call inside a catch (...) block: writes the failure report for the
// exception being handled and returns its payload. A TestFailure reports
// its own text and place; another std::exception its what() at the current
// failure place; anything else a non-text payload named by its type.
RaisedFailure report_caught_failure();

// The whole report text for one failure (without touching the note state).
// `include_note` adds the backtrace hint line; `context` (whole lines) goes
// between the failure's text and the note.
std::string format_failure_report(std::string_view thread_name, std::uint64_t thread_id,
                                  std::string_view text, std::string_view file, std::size_t line,
                                  std::size_t column, bool include_note,
                                  std::string_view context = {});

// The report of the calling thread and its backtrace part as one text, so
// that it is written whole: the backtrace note the first time a report goes
// out without a backtrace, else the backtrace of `raise_frames` or (none
// given) of the caller's caller.
std::string build_failure_report(std::string_view text, std::string_view file, std::size_t line,
                                 std::size_t column, const std::vector<void*>* raise_frames,
                                 std::string_view context = {});

// Writes the bytes to standard error and flushes it.
void write_to_stderr(std::string_view bytes);

// Call inside a catch block: the type of the exception being handled.
std::string current_exception_type_name();

}  // namespace runner
