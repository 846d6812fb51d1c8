// Typed assertions, which raise a failure and end the test, and checks,
// which write the same failure report and let the test go on (the test
// fails when it ends). Part of the public header.
#pragma once

#include "runner/runner.hpp"
#include "runner/value_printer.hpp"

namespace runner {
namespace detail {

enum class Op : unsigned char { eq, ne, lt, le, gt, ge };

template <Op op>
constexpr bool by_order(int order) {
  if constexpr (op == Op::eq)
    return order == 0;
  else if constexpr (op == Op::ne)
    return order != 0;
  else if constexpr (op == Op::lt)
    return order < 0;
  else if constexpr (op == Op::le)
    return order <= 0;
  else if constexpr (op == Op::gt)
    return order > 0;
  else
    return order >= 0;
}

// Integers compare by value whatever their signedness: -1 is less than any
// unsigned number, never equal to its wrapped form.
template <class A, class B>
constexpr int integer_order(A a, B b) {
  using Wide = unsigned long long;
  if constexpr (is_signed<A> && !is_signed<B>) {
    if (a < 0)
      return -1;
    return integer_order(static_cast<Wide>(a), static_cast<Wide>(b));
  } else if constexpr (!is_signed<A> && is_signed<B>) {
    if (b < 0)
      return 1;
    return integer_order(static_cast<Wide>(a), static_cast<Wide>(b));
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}

// C strings compare by their text (as std::string does), not by address;
// units compare unsigned (char32_t keeps the order of negative chars). A
// null pointer is less than any text.
template <class C>
constexpr int c_string_order(const C* a, const C* b) {
  if (a == nullptr || b == nullptr)
    return (a != nullptr) - (b != nullptr);
  for (;; ++a, ++b) {
    const auto x = static_cast<char32_t>(*a), y = static_cast<char32_t>(*b);
    if (x != y || x == 0)
      return x < y ? -1 : (y < x ? 1 : 0);
  }
}

template <Op op, class A, class B>
constexpr bool apply(const A& a, const B& b) {
  if constexpr (op == Op::eq)
    return static_cast<bool>(a == b);
  else if constexpr (op == Op::ne)
    return static_cast<bool>(a != b);
  else if constexpr (op == Op::lt)
    return static_cast<bool>(a < b);
  else if constexpr (op == Op::le)
    return static_cast<bool>(a <= b);
  else if constexpr (op == Op::gt)
    return static_cast<bool>(a > b);
  else
    return static_cast<bool>(a >= b);
}

template <Op op, class A, class B>
concept comparable =
    (op == Op::eq && requires(const A& a, const B& b) { static_cast<bool>(a == b); }) ||
    (op == Op::ne && requires(const A& a, const B& b) { static_cast<bool>(a != b); }) ||
    (op == Op::lt && requires(const A& a, const B& b) { static_cast<bool>(a < b); }) ||
    (op == Op::le && requires(const A& a, const B& b) { static_cast<bool>(a <= b); }) ||
    (op == Op::gt && requires(const A& a, const B& b) { static_cast<bool>(a > b); }) ||
    (op == Op::ge && requires(const A& a, const B& b) { static_cast<bool>(a >= b); });

template <class>
inline constexpr bool never = false;
template <class T>
inline constexpr bool is_number = is_integer<T> || is_floating<T>;

// An unscoped enum compares with an integer by its value.
template <class T>
concept plain_enum = __is_enum(T) && requires(const T& v) {
  +v;
};
template <class T>
constexpr auto integer_value(const T& v) {
  if constexpr (plain_enum<T>)
    return static_cast<__underlying_type(T)>(v);
  else
    return v;
}
template <class T>
inline constexpr bool is_integer_like = is_integer<T> || plain_enum<T>;

template <Op op, class A, class B>
constexpr bool holds(const A& a, const B& b) {
  // Characters and bools would convert silently to numbers: each compares
  // only with its own type.
  constexpr bool a_char = is_character<A>, b_char = is_character<B>;
  constexpr bool a_bool = same<A, bool>, b_bool = same<B, bool>;
  constexpr bool a_scalar = a_char || a_bool || is_number<A>;
  constexpr bool b_scalar = b_char || b_bool || is_number<B>;
  if constexpr (is_integer_like<A> && is_integer_like<B> && (is_integer<A> || is_integer<B>)) {
    return by_order<op>(integer_order(integer_value(a), integer_value(b)));
  } else if constexpr (a_scalar && b_scalar && (a_char || b_char) && !same<A, B>) {
    static_assert(never<A>,
                  "runner: a character compares only with a character of the same type; "
                  "write static_cast<int>(c) to compare its code");
    return false;
  } else if constexpr (a_scalar && b_scalar && (a_bool || b_bool) && !same<A, B>) {
    static_assert(never<A>, "runner: a bool compares only with a bool");
    return false;
  } else if constexpr (c_string<A> && c_string<B>) {
    if constexpr (same<element_of<A>, element_of<B>>)
      return by_order<op>(c_string_order<element_of<A>>(a, b));
    else
      static_assert(never<A>, "runner: C strings compare only with C strings of the same kind");
  } else if constexpr (is_array<A> && is_array<B>) {
    static_assert(never<A>,
                  "runner: arrays would compare as addresses; compare std::array or std::span");
    return false;
  } else if constexpr (comparable<op, A, B>) {
    return apply<op>(a, b);
  } else {
    static_assert(never<A>,
                  "runner: a typed comparison needs two values that its operator (==, !=, <, <=, "
                  ">, >=) can compare");
    return false;
  }
}

// Build the failure text and raise it (`fatal`: the assert_ forms), or
// write the failure report and let the test go on (the check_ forms). A
// null message means none was given.
void fail_comparison(Op op, Operand left, Operand right, const Text* message, bool fatal,
                     const SourceLocation& where);
void check_failed(Text message, const SourceLocation& where);

template <Op op, class L, class R>
bool compare(const L& left, const R& right, const Text* message, bool fatal,
             const SourceLocation& where) {
  if (holds<op>(left, right))
    return true;
  fail_comparison(op, operand(left), operand(right), message, fatal, where);
  return false;
}

bool is_near(long double left, long double right, long double tolerance);
[[noreturn]] void fail_near(Operand left, Operand right, Operand tolerance, const Text* message,
                            const SourceLocation& where);

template <class L, class R, class T>
void expect_near(const L& left, const R& right, const T& tolerance, const Text* message,
                 const SourceLocation& where) {
  static_assert(is_number<L> && is_number<R> && is_number<T>, "runner::assert_near takes numbers");
  if (!is_near(static_cast<long double>(left), static_cast<long double>(right),
               static_cast<long double>(tolerance)))
    fail_near(operand(left), operand(right), operand(tolerance), message, where);
}

// A failed throw check: raised when `fatal`, else reported and the test
// goes on. fail_other_thrown is called inside the catch block of the other
// exception.
void fail_nothing_thrown(const char* expected, bool fatal, const SourceLocation& where);
void fail_other_thrown(const char* expected, bool fatal, const SourceLocation& where);
bool check_thrown_message(const char* expected, const char* what, Text substring, bool fatal,
                          const SourceLocation& where);

template <class E, class F>
bool expect_throw(F& callable, const Text* substring, bool fatal, const SourceLocation& where) {
  try {
    static_cast<void>(callable());
  } catch (const E& error) {
    if (substring == nullptr)
      return true;
    if constexpr (requires { static_cast<const char*>(error.what()); })
      return check_thrown_message(type_signature<E>(), error.what(), *substring, fatal, where);
    else
      static_assert(never<E>, "runner::assert_throws with a substring needs a type with what()");
  } catch (...) {
    fail_other_thrown(type_signature<E>(), fatal, where);
    return false;
  }
  fail_nothing_thrown(type_signature<E>(), fatal, where);
  return false;
}

// RUNNER_CHECK and RUNNER_ASSERT: `ExpressionStart{} <= EXPRESSION` takes
// the expression's leftmost operand (<= binds tighter than the equality
// operators and as tight as the relational ones, left to right), and a
// comparison operator after it takes the right operand, so a comparison at
// the top of the expression keeps both sides. Anything else (&&, ||, ?:)
// turns the captured operand into a bool, and the result is the whole
// expression's value. The operators take their left side as an rvalue
// (`&&`), so that they bind better than a library's operator templates that
// take any type on one side (`const U&`), which would otherwise be chosen
// and then fail on the captured operand.
template <Op op, class L, class R>
struct ExpressionComparison {
  const L& left;
  const R& right;
  constexpr explicit operator bool() const { return holds<op>(left, right); }
};
template <class L>
struct ExpressionOperand {
  const L& value;
  constexpr explicit operator bool() const { return static_cast<bool>(value); }
#define RUNNER_DETAIL_EXPRESSION_OP(token, op)                                \
  template <class R>                                                          \
  constexpr ExpressionComparison<op, L, R> operator token(const R& right)&& { \
    return {value, right};                                                    \
  }
  RUNNER_DETAIL_EXPRESSION_OP(==, Op::eq)
  RUNNER_DETAIL_EXPRESSION_OP(!=, Op::ne)
  RUNNER_DETAIL_EXPRESSION_OP(<, Op::lt)
  RUNNER_DETAIL_EXPRESSION_OP(<=, Op::le)
  RUNNER_DETAIL_EXPRESSION_OP(>, Op::gt)
  RUNNER_DETAIL_EXPRESSION_OP(>=, Op::ge)
#undef RUNNER_DETAIL_EXPRESSION_OP
};
struct ExpressionStart {
  template <class L>
  constexpr ExpressionOperand<L> operator<=(const L& value) && {
    return {value};
  }
};

// The failure of RUNNER_CHECK (fatal false) or RUNNER_ASSERT (true): the
// expression as written and, for a comparison, both sides.
void fail_expression(const char* expression, const Operand* left, const Operand* right, bool fatal,
                     const SourceLocation& where);

template <class E>
bool expect_expression(const E& e, const char* expression, bool fatal,
                       const SourceLocation& where) {
  if (static_cast<bool>(e))
    return true;
  if constexpr (requires { e.right; }) {
    const Operand left = operand(e.left), right = operand(e.right);
    fail_expression(expression, &left, &right, fatal, where);
  } else {
    fail_expression(expression, nullptr, nullptr, fatal, where);
  }
  return false;
}

}  // namespace detail

// ---- Typed comparisons -----------------------------------------------------
// runner::assert_eq(left, right[, message]) and assert_ne, assert_lt,
// assert_le, assert_gt, assert_ge: any two values the operator compares.
// Integers compare by value across signedness; characters only with
// characters of the same type, bools only with bools; C strings by their
// text. On failure: "assertion `left OP right` failed[: MESSAGE]\n  left:
// L\n right: R".
//
// runner::check_eq(...) and the other five, and runner::check(condition,
// message): the same test, but a failure is reported and the test goes on;
// it fails when it ends. They return whether the check held.
#define RUNNER_DETAIL_COMPARISON(suffix, op)                               \
  template <class L, class R>                                              \
  void assert_##suffix(const L& left, const R& right,                      \
                       SourceLocation where = SourceLocation::current()) { \
    detail::compare<op>(left, right, nullptr, true, where);                \
  }                                                                        \
  template <class L, class R>                                              \
  void assert_##suffix(const L& left, const R& right, Text message,        \
                       SourceLocation where = SourceLocation::current()) { \
    detail::compare<op>(left, right, &message, true, where);               \
  }                                                                        \
  template <class L, class R>                                              \
  bool check_##suffix(const L& left, const R& right,                       \
                      SourceLocation where = SourceLocation::current()) {  \
    return detail::compare<op>(left, right, nullptr, false, where);        \
  }                                                                        \
  template <class L, class R>                                              \
  bool check_##suffix(const L& left, const R& right, Text message,         \
                      SourceLocation where = SourceLocation::current()) {  \
    return detail::compare<op>(left, right, &message, false, where);       \
  }

RUNNER_DETAIL_COMPARISON(eq, detail::Op::eq)
RUNNER_DETAIL_COMPARISON(ne, detail::Op::ne)
RUNNER_DETAIL_COMPARISON(lt, detail::Op::lt)
RUNNER_DETAIL_COMPARISON(le, detail::Op::le)
RUNNER_DETAIL_COMPARISON(gt, detail::Op::gt)
RUNNER_DETAIL_COMPARISON(ge, detail::Op::ge)
#undef RUNNER_DETAIL_COMPARISON

// For messages that are expensive to build: the builder runs only on failure.
template <class L, class R, class MessageBuilder>
void assert_eq_with(const L& left, const R& right, MessageBuilder&& build_message,
                    SourceLocation where = SourceLocation::current()) {
  if (!detail::holds<detail::Op::eq>(left, right)) {
    const auto& message = build_message();
    const Text text(message);
    detail::fail_comparison(detail::Op::eq, detail::operand(left), detail::operand(right), &text,
                            true, where);
  }
}

// Any condition that converts to bool (pointers and optionals included).
template <class Condition>
bool check(const Condition& condition, Text message,
           SourceLocation where = SourceLocation::current()) {
  if (static_cast<bool>(condition))
    return true;
  detail::check_failed(message, where);
  return false;
}

// ---- Closeness -------------------------------------------------------------
// Passes when |left - right| <= tolerance. NaN never passes; an infinity is
// near only the same infinity; a negative or NaN tolerance always fails.
template <class L, class R, class T>
void assert_near(const L& left, const R& right, const T& tolerance,
                 SourceLocation where = SourceLocation::current()) {
  detail::expect_near(left, right, tolerance, nullptr, where);
}
template <class L, class R, class T>
void assert_near(const L& left, const R& right, const T& tolerance, Text message,
                 SourceLocation where = SourceLocation::current()) {
  detail::expect_near(left, right, tolerance, &message, where);
}

// ---- Exceptions ------------------------------------------------------------
// Passes when the callable throws E (or a type derived from it), and, given
// a substring, E's what() contains it. Nothing thrown, another exception,
// or a failure raised by the runner inside the callable fails the test.
template <class E, class F>
void assert_throws(F&& callable, SourceLocation where = SourceLocation::current()) {
  detail::expect_throw<E>(callable, nullptr, true, where);
}
template <class E, class F>
void assert_throws(F&& callable, Text substring, SourceLocation where = SourceLocation::current()) {
  detail::expect_throw<E>(callable, &substring, true, where);
}
// The same test, but a failure is reported and the test goes on; returns
// whether the callable threw as expected.
template <class E, class F>
bool check_throws(F&& callable, SourceLocation where = SourceLocation::current()) {
  return detail::expect_throw<E>(callable, nullptr, false, where);
}
template <class E, class F>
bool check_throws(F&& callable, Text substring, SourceLocation where = SourceLocation::current()) {
  return detail::expect_throw<E>(callable, &substring, false, where);
}

}  // namespace runner

// RUNNER_CHECK(expression) and RUNNER_ASSERT(expression): the failure
// report gives the expression as written ("assertion `EXPRESSION` failed")
// and, when its top level is a comparison, both sides' values as the typed
// assertions print them (and compared as they compare). CHECK reports and
// goes on (it is an expression: whether it held); ASSERT ends the test. Put
// an expression whose top level is &, |, ^ or an assignment in parentheses.
// g++ warns of `x <= a == b` by its shape, whatever the operators do, and
// takes a pragma only where a statement may stand: under g++ the macro's
// own comparison is a statement expression with the warning off.
#define RUNNER_DETAIL_EXPECT(fatal, ...)                                                  \
  ::runner::detail::expect_expression(::runner::detail::ExpressionStart{} <= __VA_ARGS__, \
                                      #__VA_ARGS__, fatal, ::runner::SourceLocation::current())
#if defined(__GNUC__) && !defined(__clang__)
#define RUNNER_DETAIL_EXPRESSION(fatal, ...)                                          \
  __extension__({                                                                     \
    _Pragma("GCC diagnostic push")                                                    \
        _Pragma("GCC diagnostic ignored \"-Wparentheses\"") bool runner_detail_held = \
            RUNNER_DETAIL_EXPECT(fatal, __VA_ARGS__);                                 \
    _Pragma("GCC diagnostic pop") runner_detail_held;                                 \
  })
#else
#define RUNNER_DETAIL_EXPRESSION(fatal, ...) RUNNER_DETAIL_EXPECT(fatal, __VA_ARGS__)
#endif
#define RUNNER_CHECK(...) RUNNER_DETAIL_EXPRESSION(false, __VA_ARGS__)
#define RUNNER_ASSERT(...) static_cast<void>(RUNNER_DETAIL_EXPRESSION(true, __VA_ARGS__))
