/*
 * Runs a capability string as a small stack program in a single pass. Plain characters go straight
 * to the output, while a percent sign introduces an operation that pushes a value, combines the
 * top two or pops one into the output. Anything malformed or not understood ends the expansion
 * with no result, so a caller never gets partial output. For example, "[3%p1%dm" with parameter 2
 * gives "[32m".
 */
#include "runner/report/capability_expansion.hpp"

#include <vector>

namespace runner::terminfo {

std::optional<std::string> expand_simple_capability(const std::string& capability, int parameter) {
  int parameters[9] = {parameter, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<int> stack;
  const auto pop = [&stack](int& value) {
    if (stack.empty())
      return false;
    value = stack.back();
    stack.pop_back();
    return true;
  };
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] != '%') {
      out += capability[i];
      continue;
    }
    // The index moves on to the operation character; a percent sign at the very end has none.
    if (++i == capability.size())
      return std::nullopt;
    const char op = capability[i];
    int a = 0;
    int b = 0;
    switch (op) {
      case '%':
        out += '%';
        break;
      case 'p':
        if (i + 1 == capability.size() || capability[i + 1] < '1' || capability[i + 1] > '9')
          return std::nullopt;
        // The increment consumes the digit, and '1' maps to index 0.
        stack.push_back(parameters[capability[++i] - '1']);
        break;
      case '{': {
        const std::size_t close = capability.find('}', i);
        // Empty braces are refused, and so is a minus sign by the digit check below, so a literal
        // is written without a sign.
        if (close == std::string::npos || close == i + 1)
          return std::nullopt;
        int value = 0;
        for (std::size_t k = i + 1; k < close; ++k) {
          if (capability[k] < '0' || capability[k] > '9')
            return std::nullopt;
          value = value * 10 + (capability[k] - '0');
        }
        stack.push_back(value);
        i = close;
        break;
      }
      case '\'':
        if (i + 2 >= capability.size() || capability[i + 2] != '\'')
          return std::nullopt;
        // Going through unsigned char keeps bytes above 0x7F from being pushed as negative numbers
        // where char is signed.
        stack.push_back(static_cast<unsigned char>(capability[i + 1]));
        i += 2;
        break;
      case 'i':
        // Changes only what later %p operations push; values already on the stack stay as they
        // were.
        ++parameters[0];
        ++parameters[1];
        break;
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
        // The right operand was pushed last, so it comes off first: "%p1%{8}%-" with parameter 12
        // leaves 4.
        if (!pop(b) || !pop(a))
          return std::nullopt;
        // Integer division or remainder by zero is undefined behaviour, so it has to be refused
        // before the calculation.
        if ((op == '/' || op == 'm') && b == 0)
          return std::nullopt;
        stack.push_back(op == '+'   ? a + b
                        : op == '-' ? a - b
                        : op == '*' ? a * b
                        : op == '/' ? a / b
                                    : a % b);
        break;
      case 'd':
        if (!pop(a))
          return std::nullopt;
        out += std::to_string(a);
        break;
      case 'c':
        if (!pop(a))
          return std::nullopt;
        out += static_cast<char>(a);
        break;
      default:
        return std::nullopt;
    }
  }
  // Values still on the stack are dropped without counting as an error.
  return out;
}

}  // namespace runner::terminfo
