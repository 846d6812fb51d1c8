// The text of a value in failure texts, for the library's side of typed
// assertions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "runner/runner.hpp"

namespace runner {

// The value as the runner prints it (see runner/value_printer.hpp).
std::string value_text(detail::Operand operand);

// A value's text and, for telling two compared values apart, its parts:
// the texts of a range's elements (all of them, though the text shows the
// first 64), or the bytes of a narrow string.
struct PrintedValue {
  std::string text;
  bool is_range = false;
  std::vector<std::string> elements;
  std::optional<std::string> bytes;
};
PrintedValue printed_value(detail::Operand operand);

// The type name inside a detail::type_signature<T>() text.
std::string type_name_from_signature(const char* signature);

namespace detail {
// Makes printers over a string (the printer's constructor is private).
// Where a printer's text goes; `parts` is set while a compared value is
// printed.
struct PrintSink {
  std::string* text;
  PrintedValue* parts = nullptr;
  std::size_t depth = 0;            // of the range being printed
  std::vector<std::size_t> starts;  // of the outermost range's elements
};
struct ValuePrinterAccess {
  static ValuePrinter over(PrintSink& sink) { return ValuePrinter(&sink); }
  static void* sink(ValuePrinter& printer) { return printer.sink_; }
};
}  // namespace detail

}  // namespace runner
