// The pieces of the failure report that execution and threads share: the
// per-thread name and failure place, reporting a caught failure of any
// type, and the wrapper for failures that cannot be caught.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runner/failure.hpp"
#include "runner/thread_state.hpp"

namespace runner {

// The calling thread's name in failure reports: the name it was started
// with, "main" on the process's initial thread, "<unnamed>" otherwise.
std::string current_thread_name();
// Sets the calling thread's full name (reports) and its system name (which
// the system may cut short). An absent name means "started without a name".
void set_current_thread_name(std::optional<std::string> name);

std::optional<FailurePlace> current_failure_place();
void set_current_failure_place(std::optional<FailurePlace> place);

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

// Call inside a catch block: the type of the exception being handled.
std::string current_exception_type_name();

// The process-wide wrapper for failures that cannot be caught, and its
// removal (the previous handler back).
void install_failure_report_wrapper();
void remove_failure_report_wrapper();

}  // namespace runner
