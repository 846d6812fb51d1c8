// The raise functions of the public header.
#include <string>

#include "runner/failure.hpp"

namespace runner {

void fail(std::string_view message, SourceLocation where) {
  throw TestFailure{std::string(message), where};
}

void fail_with_error(std::string_view message, std::string_view error, SourceLocation where) {
  std::string text(message);
  text += ": ";
  text += error;
  throw TestFailure{std::move(text), where};
}

void fail_equality(std::int64_t left, std::int64_t right, std::string_view message,
                   SourceLocation where) {
  std::string text = "assertion `left == right` failed: ";
  text += message;
  text += "\n  left: ";
  text += std::to_string(left);
  text += "\n right: ";
  text += std::to_string(right);
  throw TestFailure{std::move(text), where};
}

}  // namespace runner
