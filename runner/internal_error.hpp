// A problem that stops the runner itself rather than a test.
#pragma once

#include <string>
#include <utility>

#include "runner/runner.hpp"

namespace runner {

// A bad setting, a worker thread that cannot start, counts that do not add
// up. It travels as a value up to the process entry, which reports it as
// an internal failure and ends with exit status 101. The place is where
// the problem was found.
struct InternalError {
  InternalError(std::string message, SourceLocation where = SourceLocation::current())
      : message(std::move(message)), where(where) {}
  std::string message;
  SourceLocation where;
};

}  // namespace runner
