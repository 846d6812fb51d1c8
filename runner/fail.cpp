// The raise functions of the public header.
#include <cstdlib>
#include <string>
#include <string_view>

#include "runner/test_failure.hpp"
#include "runner/text_view.hpp"

namespace runner {

// Each raise function here ends in a thrown TestFailure, whose default member initializers record
// the stack and context at this point, before unwinding loses them.
void raise_failure(std::string text, const SourceLocation& where) {
  throw TestFailure{std::move(text), where};
}

void fail(Text message, SourceLocation where) {
  raise_failure(std::string(view(message)), where);
}

void fail_with_error(Text message, Text error, SourceLocation where) {
  std::string text(view(message));
  text += ": ";
  text += view(error);
  raise_failure(std::move(text), where);
}

void fail_equality(std::int64_t left, std::int64_t right, Text message, SourceLocation where) {
  // The true makes the comparison fatal; with false the same function reports and returns, as the
  // checks need.
  detail::fail_comparison(detail::Op::eq, detail::operand(left), detail::operand(right), &message,
                          true, where);
  // Not reached: a fatal comparison raises.
  std::abort();
}

}  // namespace runner
