// A test's raised failure: the exception that carries it, and its payload.
#pragma once

#include <string>
#include <vector>

#include "runner/backtrace_style.hpp"
#include "runner/context_lines.hpp"
#include "runner/runner.hpp"

namespace runner {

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

}  // namespace runner
