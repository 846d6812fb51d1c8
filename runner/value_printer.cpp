// The library's side of printing values: each kind's text.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string_view>

#include "runner/quoting.hpp"
#include "runner/runner.hpp"
#include "runner/value_text.hpp"

namespace runner {
namespace {

template <class T>
void append_chars(ValuePrinter& out, T value) {
  // Large enough for the longest shortest form of a long double.
  char digits[128];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  if (error == std::errc())
    out.text(Text(digits, static_cast<std::size_t>(end - digits)));
}

// Ranges print at most this many elements: a failure text is for reading.
// The outermost range of a compared value is walked further (up to the
// second limit), so that a difference past the shown ones is still found.
constexpr std::size_t kMaxPrintedElements = 64;
constexpr std::size_t kMaxComparedElements = 100000;

}  // namespace

namespace detail {
// Defined here: the public header only forward-declares the sink.
PrintSink& sink_of(ValuePrinter& out);
}  // namespace detail

void ValuePrinter::text(Text raw) {
  static_cast<detail::PrintSink*>(sink_)->text->append(raw.data, raw.size);
}

namespace detail {

void print_signed(ValuePrinter& out, long long value) {
  append_chars(out, value);
}

void print_unsigned(ValuePrinter& out, unsigned long long value) {
  append_chars(out, value);
}

void print_bool(ValuePrinter& out, bool value) {
  out.text(value ? "true" : "false");
}

void print_byte_character(ValuePrinter& out, char value) {
  out.text(quote_brace_escaped(std::string_view(&value, 1), '\''));
}

void print_code_point(ValuePrinter& out, char32_t value) {
  out.text(quote_code_points(&value, 1, '\''));
}

// The shortest form that reads back as the same value of that type.
void print_float(ValuePrinter& out, float value) {
  append_chars(out, value);
}

void print_double(ValuePrinter& out, double value) {
  append_chars(out, value);
}

void print_long_double(ValuePrinter& out, long double value) {
  append_chars(out, value);
}

void print_string(ValuePrinter& out, const char* bytes, std::size_t count) {
  PrintSink& sink = sink_of(out);
  if (sink.parts != nullptr && sink.depth == 0 && sink.text->empty())
    sink.parts->bytes.emplace(bytes, count);
  out.text(quote_text(std::string_view(bytes, count)));
}

void print_wide_string(ValuePrinter& out, const void* units, std::size_t count,
                       unsigned unit_size) {
  std::u32string code_points;
  code_points.reserve(count);
  const auto* bytes = static_cast<const unsigned char*>(units);
  if (unit_size == 4) {
    for (std::size_t i = 0; i < count; ++i) {
      char32_t unit;
      std::memcpy(&unit, bytes + 4 * i, 4);
      code_points += unit;
    }
  } else {
    // UTF-16: a surrogate pair is one code point, a lone surrogate stays
    // itself (and is shown escaped).
    const auto unit_at = [&](std::size_t i) {
      char16_t unit;
      std::memcpy(&unit, bytes + 2 * i, 2);
      return static_cast<char32_t>(unit);
    };
    for (std::size_t i = 0; i < count; ++i) {
      const char32_t unit = unit_at(i);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
        const char32_t next = unit_at(i + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          code_points += 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
          ++i;
          continue;
        }
      }
      code_points += unit;
    }
  }
  out.text(quote_code_points(code_points.data(), code_points.size(), '"'));
}

void print_pointer(ValuePrinter& out, const void* pointer) {
  if (pointer == nullptr) {
    out.text("nullptr");
    return;
  }
  char digits[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
  const auto [end, error] = std::to_chars(digits + 2, digits + sizeof digits,
                                          reinterpret_cast<std::uintptr_t>(pointer), 16);
  if (error == std::errc())
    out.text(Text(digits, static_cast<std::size_t>(end - digits)));
}

void print_streamed(ValuePrinter& out, void (*stream)(OStream&, const void*), const void* value) {
  std::ostringstream text;
  stream(text, value);
  out.text(text.str());
}

PrintSink& sink_of(ValuePrinter& out) {
  return *static_cast<PrintSink*>(ValuePrinterAccess::sink(out));
}

// The outermost range of a compared value is the whole value: it starts
// the text.
void sequence_open(ValuePrinter& out) {
  PrintSink& sink = sink_of(out);
  if (sink.parts != nullptr && sink.depth == 0 && sink.text->empty())
    sink.parts->is_range = true;
  ++sink.depth;
  out.text("{");
}

bool sequence_item(ValuePrinter& out, std::size_t index) {
  PrintSink& sink = sink_of(out);
  if (sink.depth == 1 && sink.parts != nullptr && sink.parts->is_range) {
    if (index >= kMaxComparedElements)
      return false;
    if (index > 0)
      out.text(", ");
    sink.starts.push_back(sink.text->size());
    return true;
  }
  if (index > 0)
    out.text(", ");
  if (index >= kMaxPrintedElements) {
    out.text("...");
    return false;
  }
  return true;
}

void sequence_close(ValuePrinter& out) {
  PrintSink& sink = sink_of(out);
  --sink.depth;
  if (sink.depth == 0 && sink.parts != nullptr && sink.parts->is_range) {
    // Each element ends where the next one's separator starts; the text
    // keeps the first elements and "..." for the rest.
    std::string& text = *sink.text;
    const std::vector<std::size_t>& starts = sink.starts;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 2 : text.size();
      sink.parts->elements.push_back(text.substr(starts[i], end - starts[i]));
    }
    if (starts.size() > kMaxPrintedElements) {
      text.resize(starts[kMaxPrintedElements]);
      text += "...";
    }
  }
  out.text("}");
}

void print_unprintable(ValuePrinter& out, const char* signature) {
  const std::string name = type_name_from_signature(signature);
  // Comparing with std::nullopt is common enough to deserve its word.
  if (name == "std::nullopt_t") {
    out.text("nullopt");
    return;
  }
  out.text("<unprintable ");
  out.text(name);
  out.text(">");
}

}  // namespace detail

std::string value_text(detail::Operand operand) {
  return printed_value(operand).text;
}

PrintedValue printed_value(detail::Operand operand) {
  PrintedValue value;
  detail::PrintSink sink{&value.text, &value, 0, {}};
  ValuePrinter printer = detail::ValuePrinterAccess::over(sink);
  operand.print(printer, operand.value);
  return value;
}

std::string type_name_from_signature(const char* signature) {
  // g++: "... type_signature() [with T = NAME]", clang: "... [T = NAME]",
  // MSVC: "... type_signature<NAME>(void)".
  const std::string_view text(signature);
  const auto at = text.find("T = ");
  if (at != std::string_view::npos && text.back() == ']')
    return std::string(text.substr(at + 4, text.size() - at - 5));
  const auto open = text.find("type_signature<");
  const auto close = text.rfind(">(void)");
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 15)
    return std::string(text.substr(open + 15, close - open - 15));
  return std::string(text);
}

}  // namespace runner
