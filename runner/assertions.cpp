// The library's side of typed assertions and checks: their failure texts.
#include <cmath>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "runner/checks.hpp"
#include "runner/failure_report.hpp"
#include "runner/quoting.hpp"
#include "runner/test_failure.hpp"
#include "runner/text_view.hpp"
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

// The lines of a text, split at each "\n" (a text ending in one has an
// empty last line).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The first index at which two lists differ, or where the shorter ends.
template <class T>
std::size_t first_difference(const std::vector<T>& a, const std::vector<T>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  return i;
}

// The line saying where two ranges, or two texts of several lines, first
// differ. Elements are compared by their printed text; empty when nothing
// shows a difference, and for other values.
std::string difference_line(const PrintedValue& left, const PrintedValue& right) {
  if (left.is_range && right.is_range && left.elements != right.elements) {
    const std::size_t i = first_difference(left.elements, right.elements);
    const std::string at = "[" + std::to_string(i) + "] = ";
    const auto side = [&](const char* name, const std::vector<std::string>& elements) {
      if (i < elements.size())
        return name + at + elements[i];
      return name + std::string(" has ") + std::to_string(elements.size()) +
             (elements.size() == 1 ? " element" : " elements");
    };
    return " first difference at index " + std::to_string(i) + ": " + side("left", left.elements) +
           ", " + side("right", right.elements);
  }
  if (left.bytes && right.bytes) {
    const std::vector<std::string_view> a = lines_of(*left.bytes), b = lines_of(*right.bytes);
    // In texts of one line the values above show the difference already.
    if (a == b || (a.size() == 1 && b.size() == 1))
      return {};
    const std::size_t i = first_difference(a, b);
    const auto side = [&](const std::vector<std::string_view>& lines) {
      return i < lines.size() ? quote_text(lines[i])
                              : "has " + std::to_string(lines.size()) + " lines";
    };
    return " first difference at line " + std::to_string(i + 1) + ": left " + side(a) + ", right " +
           side(b);
  }
  return {};
}

// "\n  left: L\n right: R", then the line saying where the two first
// differ when there is one.
void append_sides(std::string& text, detail::Operand left, detail::Operand right) {
  const PrintedValue a = printed_value(left), b = printed_value(right);
  text += "\n  left: ";
  text += a.text;
  text += "\n right: ";
  text += b.text;
  const std::string line = difference_line(a, b);
  if (!line.empty())
    text += "\n" + line;
}

std::string comparison_text(detail::Op op, detail::Operand left, detail::Operand right,
                            const Text* message) {
  std::string text = headline(std::string("left ") + operator_text(op) + " right", message);
  append_sides(text, left, right);
  return text;
}

// A failure that ends the test (`fatal`) or is reported as a check.
void fail_or_report(std::string text, bool fatal, const SourceLocation& where) {
  if (fatal)
    raise_failure(std::move(text), where);
  report_failed_check(std::move(text), where);
}

std::string throws_headline(const char* expected) {
  return headline("throws " + type_name_from_signature(expected), nullptr) + ": ";
}

}  // namespace

namespace detail {

void fail_comparison(Op op, Operand left, Operand right, const Text* message, bool fatal,
                     const SourceLocation& where) {
  fail_or_report(comparison_text(op, left, right, message), fatal, where);
}

void fail_expression(const char* expression, const Operand* left, const Operand* right, bool fatal,
                     const SourceLocation& where) {
  std::string text = headline(expression, nullptr);
  if (left != nullptr && right != nullptr)
    append_sides(text, *left, *right);
  fail_or_report(std::move(text), fatal, where);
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

void fail_nothing_thrown(const char* expected, bool fatal, const SourceLocation& where) {
  fail_or_report(throws_headline(expected) + "nothing was thrown", fatal, where);
}

void fail_other_thrown(const char* expected, bool fatal, const SourceLocation& where) {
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
  fail_or_report(std::move(text), fatal, where);
}

bool check_thrown_message(const char* expected, const char* what, Text substring, bool fatal,
                          const SourceLocation& where) {
  const std::string_view message = what == nullptr ? std::string_view() : std::string_view(what);
  if (message.find(view(substring)) != std::string_view::npos)
    return true;
  fail_or_report(throws_headline(expected) +
                     "its message does not contain the expected substring\n"
                     "            message: " +
                     quote_text(message) + "\n expected substring: " + quote_text(view(substring)),
                 fatal, where);
  return false;
}

}  // namespace detail
}  // namespace runner
