/*
 * Pins down the exact failure texts of the runner's assertions and the way values are printed in
 * them. Many tests build a table of labelled lambdas, which expect_cases runs one by one through
 * raised; that turns a TestFailure into its text and a pass into nullopt. Printing is also checked
 * without an assertion, through text_of, with fixture types that reach the printer by a hook, a
 * stream operator, their members or not at all. Texts are mostly compared whole, so a change of
 * wording, padding or number format has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/runner.hpp"
#include "runner/test_failure.hpp"
#include "runner/value_text.hpp"

// Types of a test author's own, in a named namespace so that both compilers
// spell their names alike.
namespace fixtures {

struct Point {
  int x;
  int y;
};
// With no hook for Point, the printer falls back to this operator, and the streamed text appears
// without quotes: Point{1, 2} shows as (1, 2).
std::ostream& operator<<(std::ostream& os, const Point& p) {
  return os << '(' << p.x << ", " << p.y << ')';
}

struct Money {
  long cents;
};
// The hook is found by argument-dependent lookup, so it has to stay in the namespace of its type.
// It mixes literal text with value(), which prints the number by the usual rules: 250 cents become
// Money{250}.
void runner_print(runner::ValuePrinter& out, const Money& m) {
  out.text("Money{");
  out.value(m.cents);
  out.text("}");
}

// Both a hook and an operator<<: the hook is the author's explicit choice.
struct Both {};
void runner_print(runner::ValuePrinter& out, const Both&) {
  out.text("hook");
}
std::ostream& operator<<(std::ostream& os, const Both&) {
  return os << "stream";
}

// Has neither a hook nor a stream operator, so that the printer's placeholder with the type's name
// is reached. Giving it either one would empty that case of meaning.
struct Opaque {
  int x;
};

// A library type with operator templates that take any type on the other
// side and use it in their bodies, as tl::expected's do.
struct Wrapped {
  int value;
};
// The return type is a plain bool, so overload resolution accepts any U, and a mismatch only
// appears as a hard error once the body is compiled. RUNNER_ASSERT must therefore hand these
// operators the real operands and not a helper type of its own.
template <class U>
bool operator==(const Wrapped& w, const U& u) {
  return w.value == u;
}
template <class U>
bool operator==(const U& u, const Wrapped& w) {
  return u == w.value;
}
// For two Wrapped operands both templates match equally well and the call would be ambiguous; this
// non-template overload wins and settles it.
bool operator==(const Wrapped& a, const Wrapped& b) {
  return a.value == b.value;
}
void runner_print(runner::ValuePrinter& out, const Wrapped& w) {
  out.text("Wrapped ");
  out.value(w.value);
}

// A value or an error, as std::expected and tl::expected hold them.
struct IntOrError {
  bool ok;
  int number;
  const char* message;
  // There is no hook here, so the printer has to recognise the type by its members: has_value()
  // picks the branch, then operator* or error() gives the content. {false, 0, "no disk"} shows as
  // unexpected("no disk").
  bool has_value() const { return ok; }
  const int& operator*() const { return number; }
  const char* error() const { return message; }
};

// The underlying type is a character type, yet the value must print as a number: blue is the third
// enumerator and shows as 2.
enum class Color : unsigned char { red, green, blue };
enum Signed : int { minus_one = -1 };

}  // namespace fixtures

namespace {

// The failure text an assertion raised, or none when it passed.
std::optional<std::string> raised(const std::function<void()>& assertion) {
  // Only the runner's own failure is turned into text. Any other exception passes through to
  // gtest, so it can't be mistaken for an assertion that passed.
  try {
    assertion();
  } catch (const runner::TestFailure& failure) {
    return failure.text;
  }
  return std::nullopt;
}

// Taking a const reference keeps an array an array: a C array of 4 and 5 arrives with its length
// and prints as {4, 5}, where a by-value parameter would have decayed to a pointer.
template <class T>
std::string text_of(const T& value) {
  return runner::value_text(runner::detail::operand(value));
}

struct AssertionCase {
  const char* label;
  std::function<void()> assertion;
  std::optional<std::string> text;  // none: passes
};

void expect_cases(const std::vector<AssertionCase>& cases) {
  for (const AssertionCase& c : cases) {
    // The trace puts the case's label into gtest's message, and EXPECT_EQ lets the later cases run
    // after a mismatch.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(raised(c.assertion), c.text);
  }
}

// ---- comparisons -----------------------------------------------------------

TEST(Assertions, EachComparisonPassesOrFailsWithItsText) {
  // Equal operands mark the boundary of each ordering: 3 and 3 fail lt and gt but pass le and ge.
  // A message follows the colon after "failed", and without one the colon goes too. The extra
  // space before "left" lines the two values up.
  expect_cases({
      {"eq passes", [] { runner::assert_eq(2 + 2, 4); }, std::nullopt},
      {"eq with message", [] { runner::assert_eq(1 + 1, 3, "arithmetic is off"); },
       "assertion `left == right` failed: arithmetic is off\n  left: 2\n right: 3"},
      {"eq without message", [] { runner::assert_eq(2, 3); },
       "assertion `left == right` failed\n  left: 2\n right: 3"},
      {"ne passes", [] { runner::assert_ne(1, 2); }, std::nullopt},
      {"ne fails", [] { runner::assert_ne(4, 4, "same"); },
       "assertion `left != right` failed: same\n  left: 4\n right: 4"},
      {"lt passes", [] { runner::assert_lt(2, 3); }, std::nullopt},
      {"lt fails on equal", [] { runner::assert_lt(3, 3); },
       "assertion `left < right` failed\n  left: 3\n right: 3"},
      {"le passes on equal", [] { runner::assert_le(3, 3); }, std::nullopt},
      {"le fails", [] { runner::assert_le(4, 3); },
       "assertion `left <= right` failed\n  left: 4\n right: 3"},
      {"gt passes", [] { runner::assert_gt(3, 2); }, std::nullopt},
      {"gt fails on equal", [] { runner::assert_gt(3, 3); },
       "assertion `left > right` failed\n  left: 3\n right: 3"},
      {"ge passes on equal", [] { runner::assert_ge(3, 3); }, std::nullopt},
      {"ge fails", [] { runner::assert_ge(2, 3, "too small"); },
       "assertion `left >= right` failed: too small\n  left: 2\n right: 3"},
      {"message from a string", [] { runner::assert_eq(1, 2, std::string("built ") + "message"); },
       "assertion `left == right` failed: built message\n  left: 1\n right: 2"},
      {"lazy message",
       [] { runner::assert_eq_with(std::int64_t{0}, 1, [] { return std::string("lazy"); }); },
       "assertion `left == right` failed: lazy\n  left: 0\n right: 1"},
  });
}

TEST(Assertions, TheEqualityFormIsUnchanged) {
  // The race test's form: int64 values and a message.
  EXPECT_EQ(raised([] {
              // Raises the failure directly, without comparing anything. The location given here
              // is not part of the text, which is why the next check can compare two failures
              // raised at different places.
              runner::fail_equality(2, 1, "exactly-once invariant violated", {"t.cpp", 1, 1});
            }),
            "assertion `left == right` failed: exactly-once invariant violated\n  left: 2\n "
            "right: 1");
  EXPECT_EQ(
      raised([] { runner::assert_eq(std::int64_t{2}, 1, "exactly-once invariant violated"); }),
      raised([] { runner::fail_equality(2, 1, "exactly-once invariant violated"); }));
}

TEST(Assertions, IntegersCompareByValueAcrossSignedness) {
  const std::vector<int> empty;
  constexpr auto max64 = std::numeric_limits<std::uint64_t>::max();
  // The built-in operators would convert the signed side to unsigned. Then size() - 1 on an empty
  // vector, which wraps to 18446744073709551615, would equal -1, and -1 < 0u would be false
  // because -1 becomes the largest unsigned value. These cases hold the assertions to the
  // mathematical values, and the printed operands keep their own signs.
  expect_cases({
      {"wrapped size is not -1", [&] { runner::assert_eq(empty.size() - 1, -1); },
       "assertion `left == right` failed\n  left: 18446744073709551615\n right: -1"},
      {"-1 is less than any unsigned", [] { runner::assert_lt(-1, 0u); }, std::nullopt},
      {"unsigned is greater than -1", [] { runner::assert_gt(0u, -1); }, std::nullopt},
      {"max unsigned is not less than -1", [&] { runner::assert_lt(max64, -1); },
       "assertion `left < right` failed\n  left: 18446744073709551615\n right: -1"},
      {"equal values of mixed types", [] { runner::assert_eq(std::uint8_t{200}, 200L); },
       std::nullopt},
      {"-1 not equal to 255 as unsigned char",
       [] { runner::assert_ne(static_cast<signed char>(-1), std::uint8_t{255}); }, std::nullopt},
      {"int64 extremes", [] { runner::assert_lt(INT64_MIN, std::uint64_t{0}); }, std::nullopt},
      {"unscoped enum by its value", [] { runner::assert_lt(fixtures::minus_one, 0u); },
       std::nullopt},
      {"unscoped enum shown by value", [] { runner::assert_eq(fixtures::minus_one, 1); },
       "assertion `left == right` failed\n  left: -1\n right: 1"},
      {"fraction is not truncated", [] { runner::assert_eq(0.66, 0, "ratio"); },
       "assertion `left == right` failed: ratio\n  left: 0.66\n right: 0"},
  });
}

TEST(Assertions, StringsCompareByText) {
  const char first[] = "same text";
  const std::string second = "same text";
  // The first case has the same characters at two addresses, so comparing pointers would fail it.
  // A null C string must be ordered before even the empty text without being read. A line
  // difference is added when at least one side contains a line break, as in the quoted case, where
  // only the left ends in one.
  expect_cases({
      {"two buffers of one text", [&] { runner::assert_eq(first, second.c_str()); }, std::nullopt},
      {"string and literal", [&] { runner::assert_eq(second, "same text"); }, std::nullopt},
      {"C strings order by text", [] { runner::assert_lt("abc", "abd"); }, std::nullopt},
      {"null is less than text", [] { runner::assert_lt(static_cast<const char*>(nullptr), ""); },
       std::nullopt},
      {"difference shown quoted",
       [] { runner::assert_eq(std::string("say \"hi\"\n"), std::string_view("say hi")); },
       "assertion `left == right` failed\n  left: \"say \\\"hi\\\"\\n\"\n right: \"say hi\"\n"
       " first difference at line 1: left \"say \\\"hi\\\"\", right \"say hi\""},
      {"containers compare element by element",
       [] {
         // Index 0 agrees and the right side ends there, so index 1 is the first difference; a
         // length of one takes the singular "element".
         runner::assert_eq(std::vector<std::string>{"a", "b"}, std::vector<std::string>{"a"});
       },
       "assertion `left == right` failed\n  left: {\"a\", \"b\"}\n right: {\"a\"}\n"
       " first difference at index 1: left[1] = \"b\", right has 1 element"},
  });
}

// ---- values ---------------------------------------------------------------

TEST(Assertions, ValuesPrintByKind) {
  const int number = 7;
  const int numbers[] = {4, 5};
  // Both texts are stored as strings, so all the printing is done while the table is built and the
  // loop below only compares.
  struct Row {
    const char* label;
    std::string printed;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"int", text_of(-42), "-42"},
      {"unsigned long long", text_of(std::numeric_limits<unsigned long long>::max()),
       "18446744073709551615"},
      {"uint8_t is a number", text_of(std::uint8_t{65}), "65"},
      {"bool", text_of(true) + text_of(false), "truefalse"},
      {"char", text_of('a'), "'a'"},
      {"char escapes", text_of('\n') + text_of('\'') + text_of('"') + text_of('\\'),
       "'\\n''\\'''\"''\\\\'"},
      {"char not UTF-8 alone", text_of('\xe9'), "'\\x{e9}'"},
      {"char32_t", text_of(U'\u00e9'), "'\xc3\xa9'"},
      {"char16_t surrogate", text_of(u'\xd800'), "'\\u{d800}'"},
      {"wchar_t", text_of(L'\x7f'), "'\\u{7f}'"},
      {"string", text_of(std::string("tab\there \"q\" it's")), "\"tab\\there \\\"q\\\" it's\""},
      {"string_view", text_of(std::string_view("view")), "\"view\""},
      {"string with NUL", text_of(std::string("a\0b", 3)), "\"a\\0b\""},
      {"C string", text_of("literal"), "\"literal\""},
      {"null C string", text_of(static_cast<const char*>(nullptr)), "nullptr"},
      {"UTF-8 kept", text_of(std::string("caf\xc3\xa9")), "\"caf\xc3\xa9\""},
      {"u16string pair and lone surrogate", text_of(std::u16string(u"\U0001F600") + u'\xdc00'),
       "\"\xf0\x9f\x98\x80\\u{dc00}\""},
      {"u32string", text_of(std::u32string(U"x\n")), "\"x\\n\""},
      {"double shortest", text_of(0.1), "0.1"},
      {"double sum", text_of(0.1 + 0.2), "0.30000000000000004"},
      {"double whole", text_of(1.0), "1"},
      {"double large", text_of(1e300), "1e+300"},
      {"float shortest", text_of(0.1f), "0.1"},
      {"NaN", text_of(std::numeric_limits<double>::quiet_NaN()), "nan"},
      {"infinity", text_of(-std::numeric_limits<double>::infinity()), "-inf"},
      {"nullptr", text_of(nullptr), "nullptr"},
      {"null pointer", text_of(static_cast<int*>(nullptr)), "nullptr"},
      {"enum class", text_of(fixtures::Color::blue), "2"},
      {"signed enum", text_of(fixtures::minus_one), "-1"},
      {"empty optional", text_of(std::optional<int>()), "nullopt"},
      {"optional", text_of(std::optional<std::string>("x")), "optional(\"x\")"},
      {"expected with a value", text_of(fixtures::IntOrError{true, 42, ""}), "expected(42)"},
      {"expected with an error", text_of(fixtures::IntOrError{false, 0, "no disk"}),
       "unexpected(\"no disk\")"},
      {"nullopt", text_of(std::nullopt), "nullopt"},
      {"null unique_ptr", text_of(std::unique_ptr<int>()), "nullptr"},
      {"vector", text_of(std::vector<int>{1, 2, 3}), "{1, 2, 3}"},
      {"empty vector", text_of(std::vector<int>()), "{}"},
      {"nested", text_of(std::vector<std::vector<int>>{{1}, {}, {2, 3}}), "{{1}, {}, {2, 3}}"},
      {"optional elements", text_of(std::vector<std::optional<char>>{'a', std::nullopt}),
       "{optional('a'), nullopt}"},
      {"C array", text_of(numbers), "{4, 5}"},
      {"map", text_of(std::map<int, std::string>{{1, "a"}, {2, "b"}}), "{{1, \"a\"}, {2, \"b\"}}"},
      {"operator<<", text_of(fixtures::Point{1, 2}), "(1, 2)"},
      {"hook", text_of(fixtures::Money{250}), "Money{250}"},
      {"hook inside a range", text_of(std::vector<fixtures::Money>{{1}}), "{Money{1}}"},
      {"hook before operator<<", text_of(fixtures::Both{}), "hook"},
      {"placeholder", text_of(fixtures::Opaque{number}), "<unprintable fixtures::Opaque>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.printed, row.expected);
  }
}

TEST(Assertions, PointersPrintTheirAddressAndLongRangesAreCut) {
  const int target = 0;
  // The address changes from run to run, so only its form is checked: 0x and then lowercase
  // hexadecimal digits to the end.
  EXPECT_TRUE(std::regex_match(text_of(&target), std::regex("0x[0-9a-f]+"))) << text_of(&target);
  const std::unique_ptr<int> owner = std::make_unique<int>(1);
  // A non-null unique_ptr prints its address like a raw pointer and not the value it owns.
  EXPECT_EQ(text_of(owner), text_of(owner.get()));

  std::vector<int> many(100, 7);
  std::string expected = "{";
  // Of the 100 elements 64 are printed, each followed by a comma and a space; the dots then stand
  // for the other 36.
  for (int i = 0; i < 64; ++i)
    expected += "7, ";
  expected += "...}";
  EXPECT_EQ(text_of(many), expected);
}

// ---- closeness -------------------------------------------------------------

TEST(Assertions, NearComparesWithinTheTolerance) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Reduces each row to whether it failed, since the table is about the decision; the texts are
  // checked after the loop.
  const auto fails = [](double l, double r, double t) {
    return raised([=] { runner::assert_near(l, r, t); }).has_value();
  };
  struct Row {
    const char* label;
    double left, right, tolerance;
    bool fails;
  };
  // 1.0, 1.5 and 0.5 are exact in binary, so that gap equals the tolerance and shows that the
  // limit is included. Equal infinities need a test for equality, as inf - inf is NaN. Opposite
  // infinities have an infinite gap, which a bare gap <= tolerance would accept with an infinite
  // tolerance, yet they must fail. A NaN or negative tolerance fails even for equal operands, so
  // equality alone must not decide.
  const std::vector<Row> rows = {
      {"within", 0.1 + 0.2, 0.3, 1e-12, false},
      {"at the tolerance", 1.0, 1.5, 0.5, false},
      {"beyond", 1.0, 1.6, 0.5, true},
      {"exact with zero tolerance", 2.0, 2.0, 0.0, false},
      {"equal infinities", inf, inf, 0.0, false},
      {"opposite infinities", inf, -inf, inf, true},
      {"infinity and a number", inf, 1e308, inf, true},
      {"NaN left", nan, 1.0, inf, true},
      {"NaN both", nan, nan, inf, true},
      {"NaN tolerance", 1.0, 1.0, nan, true},
      {"negative tolerance", 1.0, 1.0, -1.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(fails(row.left, row.right, row.tolerance), row.fails);
  }
  // The left operand prints as a float, hence 0.1 and not its longer double value. The gap is
  // about 0.1, far over 0.001. Labels are padded to the width of "tolerance".
  EXPECT_EQ(raised([] { runner::assert_near(0.1f, 0.2, 1e-3, "close enough"); }),
            "assertion `|left - right| <= tolerance` failed: close enough\n"
            "      left: 0.1\n     right: 0.2\n tolerance: 0.001");
  // Integer operands are accepted as well: the gap is 2 against a tolerance of 1.
  EXPECT_EQ(raised([] { runner::assert_near(1, 3, 1); }),
            "assertion `|left - right| <= tolerance` failed\n"
            "      left: 1\n     right: 3\n tolerance: 1");
}

// ---- exceptions ------------------------------------------------------------

TEST(Assertions, ThrowsPassesOnlyForTheExpectedException) {
  const std::vector<int> empty;
  // at(1) on an empty vector throws std::out_of_range, which derives from std::logic_error, so
  // both types are met. The value that the callable would return plays no part.
  expect_cases({
      {"the type", [&] { runner::assert_throws<std::out_of_range>([&] { return empty.at(1); }); },
       std::nullopt},
      {"a derived type",
       [&] { runner::assert_throws<std::logic_error>([&] { return empty.at(1); }); }, std::nullopt},
      {"with its substring",
       [] {
         runner::assert_throws<std::runtime_error>([] { throw std::runtime_error("disk full"); },
                                                   "full");
       },
       std::nullopt},
      {"nothing thrown", [] { runner::assert_throws<std::out_of_range>([] {}); },
       "assertion `throws std::out_of_range` failed: nothing was thrown"},
      {"another exception",
       [] {
         // runtime_error is not an out_of_range, so the text names the type that was thrown and
         // quotes its what(). A thrown int has no message, and its text ends after the type.
         runner::assert_throws<std::out_of_range>([] { throw std::runtime_error("disk full"); });
       },
       "assertion `throws std::out_of_range` failed: std::runtime_error was thrown\n"
       "  what(): \"disk full\""},
      {"a non-exception", [] { runner::assert_throws<std::exception>([] { throw 42; }); },
       "assertion `throws std::exception` failed: int was thrown"},
      {"the runner's own failure",
       [] {
         // A failed assertion inside the callable must not count as the expected exception, even
         // when any std::exception would do, or it would be hidden. The outer text carries the
         // inner location and the whole inner text.
         runner::assert_throws<std::exception>([] {
           runner::assert_eq(1, 2, "inner", {"inner.cpp", 7, 3});
         });
       },
       "assertion `throws std::exception` failed: the callable raised a failure at inner.cpp:7:3:\n"
       "assertion `left == right` failed: inner\n  left: 1\n right: 2"},
      {"substring missing",
       [] {
         // The type is right here, so the failure is about the message alone, and both it and the
         // expected part are shown.
         runner::assert_throws<std::runtime_error>([] { throw std::runtime_error("disk full"); },
                                                   "empty");
       },
       "assertion `throws std::runtime_error` failed: its message does not contain the expected "
       "substring\n            message: \"disk full\"\n expected substring: \"empty\""},
  });
}

// ---- first differences -----------------------------------------------------

TEST(Assertions, RangesNameTheirFirstDifferenceAndTextsTheirFirstDifferentLine) {
  const std::vector<int> five = {1, 2, 3, 4, 5};
  std::vector<int> long_left(100, 7), long_right(100, 7);
  // Index 80 lies beyond the 64 elements that are printed, so both sides print alike and the
  // difference can only be found by comparing the elements themselves.
  long_right[80] = 8;
  const std::string cut(64 * 3, ' ');  // "7, " 64 times: the text is cut there
  expect_cases({
      {"an element differs",
       [&] {
         runner::assert_eq(five, std::vector<int>{1, 9, 3, 4, 5});
       },
       "assertion `left == right` failed\n  left: {1, 2, 3, 4, 5}\n right: {1, 9, 3, 4, 5}\n"
       " first difference at index 1: left[1] = 2, right[1] = 9"},
      {"the left is shorter",
       [&] {
         runner::assert_eq(std::vector<int>{1, 2}, five);
       },
       "assertion `left == right` failed\n  left: {1, 2}\n right: {1, 2, 3, 4, 5}\n"
       " first difference at index 2: left has 2 elements, right[2] = 3"},
      {"the right is shorter, and empty", [&] { runner::assert_eq(five, std::vector<int>{}); },
       "assertion `left == right` failed\n  left: {1, 2, 3, 4, 5}\n right: {}\n"
       " first difference at index 0: left[0] = 1, right has 0 elements"},
      {"an array and a vector of strings",
       [] {
         const std::string words[] = {"a", "b"};
         runner::assert_eq(std::vector<std::string>(words, words + 2),
                           std::vector<std::string>{"a", "c"});
       },
       "assertion `left == right` failed\n  left: {\"a\", \"b\"}\n right: {\"a\", \"c\"}\n"
       " first difference at index 1: left[1] = \"b\", right[1] = \"c\""},
      {"nested ranges: the outer element",
       [] {
         // The report stops at the outer level: it names element 1 and prints {2, 3} and {2, 4}
         // whole, without going on to the inner index.
         runner::assert_eq(std::vector<std::vector<int>>{{1}, {2, 3}},
                           std::vector<std::vector<int>>{{1}, {2, 4}});
       },
       "assertion `left == right` failed\n  left: {{1}, {2, 3}}\n right: {{1}, {2, 4}}\n"
       " first difference at index 1: left[1] = {2, 3}, right[1] = {2, 4}"},
      {"equal elements: no line", [&] { runner::assert_lt(five, five); },
       "assertion `left < right` failed\n  left: {1, 2, 3, 4, 5}\n right: {1, 2, 3, 4, 5}"},
      {"texts of several lines",
       [] { runner::assert_eq(std::string("alpha\nbeta\ngamma"), "alpha\nBETA\ngamma"); },
       "assertion `left == right` failed\n  left: \"alpha\\nbeta\\ngamma\"\n"
       " right: \"alpha\\nBETA\\ngamma\"\n first difference at line 2: left \"beta\", right "
       "\"BETA\""},
      {"a text with fewer lines", [] { runner::assert_eq("a\nb", std::string("a\nb\n")); },
       "assertion `left == right` failed\n  left: \"a\\nb\"\n right: \"a\\nb\\n\"\n"
       " first difference at line 3: left has 2 lines, right \"\""},
      {"one-line texts: no line", [] { runner::assert_eq(std::string("abc"), "abd"); },
       "assertion `left == right` failed\n  left: \"abc\"\n right: \"abd\""},
  });
  // Past the printed elements the difference is still found.
  const std::optional<std::string> text = raised([&] { runner::assert_eq(long_left, long_right); });
  // Stops the test here if nothing was raised, because the checks below dereference the text.
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(", ...}\n right: {"), std::string::npos) << *text;
  EXPECT_NE(text->find("\n first difference at index 80: left[80] = 7, right[80] = 8"),
            std::string::npos)
      << *text;
}

// ---- expressions -----------------------------------------------------------

TEST(Assertions, AnExpressionIsReportedAsWrittenWithBothSidesOfItsComparison) {
  const std::vector<int> v = {1, 2};
  const std::string name = "ada";
  const std::optional<int> maybe;
  // Arithmetic binds tighter than a comparison, so v[0] + v[1] < 3 shows the sum 3 as its left
  // side. In v.size() == 2 && name.empty() the top operator is &&, so only the expression is
  // reported. A negation belongs to its operand: !name.empty() is true for "ada" and is then
  // compared with false.
  expect_cases({
      {"== passes", [&] { RUNNER_ASSERT(v.size() == 2); }, std::nullopt},
      {"== fails", [&] { RUNNER_ASSERT(v.size() == 3); },
       "assertion `v.size() == 3` failed\n  left: 2\n right: 3"},
      {"!= fails", [&] { RUNNER_ASSERT(v[0] != 1); },
       "assertion `v[0] != 1` failed\n  left: 1\n right: 1"},
      {"< fails, arithmetic inside", [&] { RUNNER_ASSERT(v[0] + v[1] < 3); },
       "assertion `v[0] + v[1] < 3` failed\n  left: 3\n right: 3"},
      {"<= fails", [&] { RUNNER_ASSERT(v[1] <= 1); },
       "assertion `v[1] <= 1` failed\n  left: 2\n right: 1"},
      {"> fails", [&] { RUNNER_ASSERT(v[0] > v[1]); },
       "assertion `v[0] > v[1]` failed\n  left: 1\n right: 2"},
      {">= fails", [&] { RUNNER_ASSERT(v[0] >= 2); },
       "assertion `v[0] >= 2` failed\n  left: 1\n right: 2"},
      {"across signedness, by value", [&] { RUNNER_ASSERT(-1 < v.size()); }, std::nullopt},
      {"a string and a literal", [&] { RUNNER_ASSERT(name == "bob"); },
       "assertion `name == \"bob\"` failed\n  left: \"ada\"\n right: \"bob\""},
      {"ranges with their difference",
       [&] {
         // Braces don't protect a comma from the preprocessor, so this expression reaches the
         // macro as two arguments; RUNNER_ASSERT has to accept that and still report the text
         // whole.
         RUNNER_ASSERT(v == std::vector<int>{1, 3});
       },
       "assertion `v == std::vector<int>{1, 3}` failed\n  left: {1, 2}\n right: {1, 3}\n"
       " first difference at index 1: left[1] = 2, right[1] = 3"},
      {"a value that converts to bool", [&] { RUNNER_ASSERT(maybe); }, "assertion `maybe` failed"},
      {"not a comparison at the top", [&] { RUNNER_ASSERT(v.size() == 2 && name.empty()); },
       "assertion `v.size() == 2 && name.empty()` failed"},
      {"a library's operator templates", [] { RUNNER_ASSERT(fixtures::Wrapped{2} == 3); },
       "assertion `fixtures::Wrapped{2} == 3` failed\n  left: Wrapped 2\n right: 3"},
      {"a library's operator templates, both sides",
       [] { RUNNER_ASSERT(fixtures::Wrapped{2} == fixtures::Wrapped{3}); },
       "assertion `fixtures::Wrapped{2} == fixtures::Wrapped{3}` failed\n  left: Wrapped 2\n"
       " right: Wrapped 3"},
      {"a negation", [&] { RUNNER_ASSERT(!name.empty() == false); },
       "assertion `!name.empty() == false` failed\n  left: true\n right: false"},
  });
}

}  // namespace
