// How typed assertions show values in failure texts. Part of the public
// header: the choice of form happens here, at compile time, and the text is
// made in the library, so a test file pulls in no standard headers.
//
// The first form that fits a value wins:
//   1. the author's own hook, found by argument-dependent lookup:
//        void runner_print(runner::ValuePrinter& out, const T& value);
//   2. nullptr; bool (true/false); characters in single quotes; integers in
//      decimal; floating point in the shortest form that reads back exactly;
//      strings (C strings, and classes with traits_type, data() and size())
//      in double quotes; arrays ("{A, B, C}"); pointers, and classes whose
//      get() gives one (smart pointers): null as nullptr, else the address;
//   3. anything with an operator<< to std::ostream;
//   4. enums, by value;
//   5. optional-like (has_value() and *v: "optional(V)" or "nullopt"; with
//      error() too, "expected(V)" or "unexpected(E)"),
//      pair-like (first and second: "{A, B}"), range-like ("{A, B, C}"),
//      nested too;
//   6. anything else: a placeholder naming the type.
#pragma once

#include "runner/runner.hpp"

#if defined(__GLIBCXX__)
// std::ostream declared the way <iosfwd> declares it: that header alone
// would double what a test file includes.
// clang-format off
namespace std _GLIBCXX_VISIBILITY(default) {
_GLIBCXX_BEGIN_NAMESPACE_VERSION
template <typename C> struct char_traits;
template <typename C, typename Traits> class basic_ostream;
_GLIBCXX_END_NAMESPACE_VERSION
}  // namespace std
// clang-format on
#else
#include <iosfwd>
#endif

namespace runner {

class ValuePrinter;

namespace detail {
using OStream = std::basic_ostream<char, std::char_traits<char>>;

// Type tests without <type_traits>, which costs more than this header.
template <class A, class B>
inline constexpr bool same = false;
template <class A>
inline constexpr bool same<A, A> = true;
template <class T, class... U>
inline constexpr bool one_of = (same<T, U> || ...);
template <class T>
inline constexpr bool is_integer =
    one_of<T, signed char, unsigned char, short, unsigned short, int, unsigned, long, unsigned long,
           long long, unsigned long long>;
template <class T>
inline constexpr bool is_character = one_of<T, char, wchar_t, char8_t, char16_t, char32_t>;
template <class T>
inline constexpr bool is_floating = one_of<T, float, double, long double>;
template <class T>
inline constexpr bool is_signed = static_cast<T>(-1) < static_cast<T>(0);
template <class T>
inline constexpr bool is_pointer = false;
template <class T>
inline constexpr bool is_pointer<T*> = true;
template <class T>
inline constexpr bool is_array = false;
template <class T, std::size_t N>
inline constexpr bool is_array<T[N]> = true;
// The type of an expression without const and reference (in decltype only).
template <class T>
T bare_of(const T&);
// A C string: a pointer to characters or an array of them.
template <class T>
concept c_string = (is_pointer<T> || is_array<T>)&&requires(const T& v) {
  requires is_character<decltype(bare_of(v[0]))>;
};
template <class T>
using element_of = decltype(bare_of(static_cast<const T*>(nullptr)[0][0]));

// The type's name as the compiler spells it in this function's signature;
// the library cuts the name out.
template <class T>
constexpr const char* type_signature() {
#if defined(_MSC_VER) && !defined(__clang__)
  return __FUNCSIG__;
#else
  return __PRETTY_FUNCTION__;
#endif
}

// Where the hook is looked up besides the value's own namespaces.
struct NoHook;
void runner_print(NoHook);

template <class T>
concept has_hook = requires(ValuePrinter& out, const T& v) {
  runner_print(out, v);
};
template <class T>
concept streamable = requires(OStream& os, const T& v) {
  os << v;
};
template <class T>
concept string_class = requires(const T& v) {
  typename T::traits_type;
  v.data();
  v.size();
}
&&is_character<decltype(bare_of(*static_cast<const T*>(nullptr)->data()))>;
template <class T>
concept optional_like = requires(const T& v) {
  static_cast<bool>(v.has_value());
  *v;
};
template <class T>
concept pointer_like = requires(const T& v) {
  v.get();
}
&&is_pointer<decltype(static_cast<const T*>(nullptr)->get())>;
template <class T>
concept pair_like = requires(const T& v) {
  v.first;
  v.second;
};
// A range whose elements are ranges of their own kind (a path of paths)
// would print forever.
template <class T>
concept range_like = requires(const T& v) {
  v.begin() != v.end();
}
&&!same<decltype(bare_of(*static_cast<const T*>(nullptr)->begin())), T>;

// The library's entry points: each writes one kind of value.
void print_signed(ValuePrinter& out, long long value);
void print_unsigned(ValuePrinter& out, unsigned long long value);
void print_bool(ValuePrinter& out, bool value);
void print_byte_character(ValuePrinter& out, char value);
void print_code_point(ValuePrinter& out, char32_t value);
void print_float(ValuePrinter& out, float value);
void print_double(ValuePrinter& out, double value);
void print_long_double(ValuePrinter& out, long double value);
void print_string(ValuePrinter& out, const char* bytes, std::size_t count);
// UTF-16 (unit_size 2) or UTF-32 (4) text.
void print_wide_string(ValuePrinter& out, const void* units, std::size_t count, unsigned unit_size);
void print_pointer(ValuePrinter& out, const void* pointer);
void print_streamed(ValuePrinter& out, void (*stream)(OStream&, const void*), const void* value);
void print_unprintable(ValuePrinter& out, const char* signature);

template <class T>
void stream_erased(OStream& os, const void* value) {
  os << *static_cast<const T*>(value);
}

template <class C>
void print_units(ValuePrinter& out, const C* units, std::size_t count) {
  if constexpr (sizeof(C) == 1)
    print_string(out, reinterpret_cast<const char*>(units), count);
  else
    print_wide_string(out, units, count, sizeof(C));
}

template <class C>
void print_character(ValuePrinter& out, C c) {
  if constexpr (sizeof(C) == 1)
    print_byte_character(out, static_cast<char>(c));
  else
    print_code_point(out, static_cast<char32_t>(c));
}

template <class T>
void print_value(ValuePrinter& out, const T& value);

template <class T>
void print_sequence(ValuePrinter& out, const T& range);

struct ValuePrinterAccess;
}  // namespace detail

// Where a value's text goes. The runner makes one when a failure text is
// built; a hook writes through it.
class ValuePrinter {
 public:
  // Appends text as it is.
  void text(Text raw);
  // Appends a value in the runner's form (for the parts of a hook's type).
  template <class T>
  void value(const T& v) {
    detail::print_value(*this, v);
  }

 private:
  friend struct detail::ValuePrinterAccess;
  explicit ValuePrinter(void* sink) : sink_(sink) {}
  void* sink_;
};

namespace detail {

template <class T>
void print_value(ValuePrinter& out, const T& value) {
  if constexpr (has_hook<T>) {
    runner_print(out, value);
  } else if constexpr (same<T, decltype(nullptr)>) {
    out.text("nullptr");
  } else if constexpr (same<T, bool>) {
    print_bool(out, value);
  } else if constexpr (is_character<T>) {
    print_character(out, value);
  } else if constexpr (is_integer<T>) {
    if constexpr (is_signed<T>)
      print_signed(out, value);
    else
      print_unsigned(out, value);
  } else if constexpr (same<T, float>) {
    print_float(out, value);
  } else if constexpr (same<T, double>) {
    print_double(out, value);
  } else if constexpr (same<T, long double>) {
    print_long_double(out, value);
  } else if constexpr (c_string<T>) {
    if constexpr (is_array<T>) {
      std::size_t n = 0;
      while (n < sizeof(T) / sizeof(value[0]) && value[n] != 0)
        ++n;
      print_units(out, value + 0, n);
    } else if (value == nullptr) {
      out.text("nullptr");
    } else {
      std::size_t n = 0;
      while (value[n] != 0)
        ++n;
      print_units(out, value, n);
    }
  } else if constexpr (is_array<T>) {
    print_sequence(out, value);
  } else if constexpr (is_pointer<T>) {
    print_pointer(out, reinterpret_cast<const void*>(value));
  } else if constexpr (string_class<T>) {
    print_units(out, value.data(), static_cast<std::size_t>(value.size()));
  } else if constexpr (pointer_like<T>) {
    print_pointer(out, reinterpret_cast<const void*>(value.get()));
  } else if constexpr (streamable<T>) {
    print_streamed(out, &stream_erased<T>, &value);
  } else if constexpr (__is_enum(T)) {
    using Underlying = __underlying_type(T);
    if constexpr (is_signed<Underlying>)
      print_signed(out, static_cast<long long>(value));
    else
      print_unsigned(out, static_cast<unsigned long long>(value));
  } else if constexpr (optional_like<T>) {
    // An expected-like type (it has error()) shows its value or its error.
    constexpr bool expected_like = requires {
      value.error();
    };
    if (value.has_value()) {
      out.text(expected_like ? "expected(" : "optional(");
      print_value(out, *value);
      out.text(")");
    } else if constexpr (expected_like) {
      out.text("unexpected(");
      print_value(out, value.error());
      out.text(")");
    } else {
      out.text("nullopt");
    }
  } else if constexpr (pair_like<T>) {
    out.text("{");
    print_value(out, value.first);
    out.text(", ");
    print_value(out, value.second);
    out.text("}");
  } else if constexpr (range_like<T>) {
    print_sequence(out, value);
  } else {
    print_unprintable(out, type_signature<T>());
  }
}

// The library writes the braces and separators, cuts long ranges short (a
// failure text is for reading) and notes the elements of a compared range.
void sequence_open(ValuePrinter& out);
bool sequence_item(ValuePrinter& out, std::size_t index);  // false: stop here
void sequence_close(ValuePrinter& out);

template <class T>
void print_sequence(ValuePrinter& out, const T& range) {
  sequence_open(out);
  std::size_t n = 0;
  for (const auto& element : range) {
    if (!sequence_item(out, n++))
      break;
    print_value(out, element);
  }
  sequence_close(out);
}

// A value and how to print it, for the library's non-template entry points.
using PrintFunction = void (*)(ValuePrinter&, const void*);
template <class T>
void print_erased(ValuePrinter& out, const void* value) {
  print_value(out, *static_cast<const T*>(value));
}
struct Operand {
  const void* value;
  PrintFunction print;
};
template <class T>
Operand operand(const T& value) {
  return {&value, &print_erased<T>};
}

}  // namespace detail
}  // namespace runner
