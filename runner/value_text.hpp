// The text of a value in failure texts, for the library's side of typed
// assertions.
#pragma once

#include <string>

#include "runner/runner.hpp"

namespace runner {

// The value as the runner prints it (see runner/value_printer.hpp).
std::string value_text(detail::Operand operand);

// The type name inside a detail::type_signature<T>() text.
std::string type_name_from_signature(const char* signature);

namespace detail {
// Makes printers over a string (the printer's constructor is private).
struct ValuePrinterAccess {
  static ValuePrinter over(std::string& sink) { return ValuePrinter(&sink); }
};
}  // namespace detail

}  // namespace runner
