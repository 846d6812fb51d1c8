// The raise functions of the public header.
#include <string>
#include <string_view>

#include "runner/failure.hpp"

namespace runner {
namespace {

std::string_view view(Text text) {
  return {text.data, text.size};
}

}  // namespace

void fail(Text message, SourceLocation where) {
  throw TestFailure{std::string(view(message)), where};
}

void fail_with_error(Text message, Text error, SourceLocation where) {
  std::string text(view(message));
  text += ": ";
  text += view(error);
  throw TestFailure{std::move(text), where};
}

void fail_equality(std::int64_t left, std::int64_t right, Text message, SourceLocation where) {
  std::string text = "assertion `left == right` failed: ";
  text += view(message);
  text += "\n  left: ";
  text += std::to_string(left);
  text += "\n right: ";
  text += std::to_string(right);
  throw TestFailure{std::move(text), where};
}

}  // namespace runner
