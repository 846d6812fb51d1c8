// Raised failures and the failure report every raised failure writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/runner.hpp"
#include "runner/settings.hpp"

namespace runner {

// A text of the public API, borrowed as a string view.
inline std::string_view view(Text text) {
  return {text.data, text.size};
}

namespace detail {
// The stack at the point of a raise, when the backtrace setting asks for
// backtraces; empty otherwise (capturing costs time).
std::vector<void*> raise_backtrace();
}  // namespace detail

// The lines the calling thread's live runner::Context objects add to a
// failure report ("context: TEXT\n", outermost first); empty without any.
std::string current_context_lines();

// The exception that carries a test's raised failure. Whoever catches it
// writes the failure report (see write_failure_report); the stack and the
// context are taken where it is raised, so the report shows the raise and
// not the catch.
struct TestFailure {
  std::string text;
  SourceLocation where;
  std::vector<void*> frames = detail::raise_backtrace();
  std::string context = current_context_lines();
};

// The payload of a raised failure, as the judgement of a test's outcome
// sees it.
struct RaisedFailure {
  bool is_text = true;
  std::string text;       // when is_text
  std::string type_name;  // diagnostic identity when not a text
};

// Raises a TestFailure with this text.
[[noreturn]] void raise_failure(std::string text, const SourceLocation& where);

// Writes the failure report for the current thread ("\nthread 'NAME' (ID)
// panicked at FILE:LINE:COL:\nTEXT\n", the context lines, and the backtrace
// note or a backtrace per RUNNER_BACKTRACE) to the thread's capture target,
// or to standard error when it has none. The context is the thread's
// current one.
void write_failure_report(std::string_view text, const SourceLocation& where);
// The report of a caught failure, with the stack and context of its raise.
void write_failure_report(const TestFailure& failure);

// A problem that stops the runner itself rather than a test: a bad
// setting, a worker thread that cannot start, counts that do not add up.
// It travels as a value up to the process entry, which reports it as an
// internal failure and ends with exit status 101. The place is where the
// problem was found.
struct InternalError {
  InternalError(std::string message, SourceLocation where = SourceLocation::current())
      : message(std::move(message)), where(where) {}
  std::string message;
  SourceLocation where;
};

// The failure report of an internal failure, for the calling thread, on
// standard error (whatever the thread's capture target).
void write_internal_failure(const InternalError& error);

// Applies the backtrace setting: absent or "0" no backtrace, "full" every
// frame, any other value the frames of the test alone. Off until applied.
void apply_backtrace_setting(const Settings& settings);

// Names the calling thread "main" for failure reports (and for the system).
// The process entry calls it first thing.
void name_main_thread();

}  // namespace runner
