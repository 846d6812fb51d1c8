// The library's side of typed assertions and checks: their failure texts.
#include <cmath>
#include <exception>
#include <string>
#include <string_view>

#include "runner/checks.hpp"
#include "runner/failure.hpp"
#include "runner/failure_report.hpp"
#include "runner/quoting.hpp"
#include "runner/value_text.hpp"

namespace runner {
namespace {

const char* operator_text(detail::Op op) {
  switch (op) {
    case detail::Op::eq:
      return "==";
    case detail::Op::ne:
      return "!=";
    case detail::Op::lt:
      return "<";
    case detail::Op::le:
      return "<=";
    case detail::Op::gt:
      return ">";
    case detail::Op::ge:
      return ">=";
  }
  return "?";
}

// "assertion `WHAT` failed", then ": MESSAGE" when there is one.
std::string headline(std::string_view what, const Text* message) {
  std::string text = "assertion `";
  text += what;
  text += "` failed";
  if (message != nullptr) {
    text += ": ";
    text += view(*message);
  }
  return text;
}

std::string comparison_text(detail::Op op, detail::Operand left, detail::Operand right,
                            const Text* message) {
  std::string text = headline(std::string("left ") + operator_text(op) + " right", message);
  text += "\n  left: ";
  text += value_text(left);
  text += "\n right: ";
  text += value_text(right);
  return text;
}

std::string throws_headline(const char* expected) {
  return headline("throws " + type_name_from_signature(expected), nullptr) + ": ";
}

}  // namespace

namespace detail {

void fail_comparison(Op op, Operand left, Operand right, const Text* message,
                     const SourceLocation& where) {
  raise_failure(comparison_text(op, left, right, message), where);
}

void check_failed_comparison(Op op, Operand left, Operand right, const Text* message,
                             const SourceLocation& where) {
  report_failed_check(comparison_text(op, left, right, message), where);
}

void check_failed(Text message, const SourceLocation& where) {
  report_failed_check(std::string(view(message)), where);
}

bool is_near(long double left, long double right, long double tolerance) {
  if (std::isnan(tolerance) || tolerance < 0)
    return false;
  // An infinity is near only itself: the difference says nothing there.
  if (std::isinf(left) || std::isinf(right))
    return left == right;
  // NaN operands fail this comparison too.
  return std::fabs(left - right) <= tolerance;
}

void fail_near(Operand left, Operand right, Operand tolerance, const Text* message,
               const SourceLocation& where) {
  std::string text = headline("|left - right| <= tolerance", message);
  text += "\n      left: ";
  text += value_text(left);
  text += "\n     right: ";
  text += value_text(right);
  text += "\n tolerance: ";
  text += value_text(tolerance);
  raise_failure(std::move(text), where);
}

void fail_nothing_thrown(const char* expected, const SourceLocation& where) {
  raise_failure(throws_headline(expected) + "nothing was thrown", where);
}

void fail_other_thrown(const char* expected, const SourceLocation& where) {
  std::string text = throws_headline(expected);
  try {
    throw;
  } catch (const TestFailure& failure) {
    // The runner's own assertions inside the callable: say so, and where.
    text += "the callable raised a failure at ";
    text += failure.where.file;
    text += ':' + std::to_string(failure.where.line) + ':' + std::to_string(failure.where.column);
    text += ":\n";
    text += failure.text;
  } catch (const std::exception& error) {
    text += current_exception_type_name() + " was thrown\n  what(): " + quote_text(error.what());
  } catch (...) {
    text += current_exception_type_name() + " was thrown";
  }
  raise_failure(std::move(text), where);
}

void check_thrown_message(const char* expected, const char* what, Text substring,
                          const SourceLocation& where) {
  const std::string_view message = what == nullptr ? std::string_view() : std::string_view(what);
  if (message.find(view(substring)) != std::string_view::npos)
    return;
  raise_failure(throws_headline(expected) +
                    "its message does not contain the expected substring\n"
                    "            message: " +
                    quote_text(message) + "\n expected substring: " + quote_text(view(substring)),
                where);
}

}  // namespace detail
}  // namespace runner
