// The public header for test authors. It stays light on purpose: a test file
// that includes it pulls in no runner internals, so test files compile fast.
#pragma once

#include <cstdint>
// libstdc++ declares std::size_t in the configuration header that every
// standard header includes; <cstddef> would add std::byte's hundred lines
// to every test file.
#if !defined(__GLIBCXX__)
#include <cstddef>
#endif

#if !defined(__has_builtin)
#define __has_builtin(x) 0
#endif
#if !__has_builtin(__builtin_COLUMN)
#include <source_location>
#endif

namespace runner {

// Where a failure was raised or a test was declared. clang 14 with libstdc++
// 12 has no std::source_location, so the compiler builtins are used where
// they exist and std::source_location elsewhere.
struct SourceLocation {
  const char* file = "";
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;

#if __has_builtin(__builtin_COLUMN)
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) {
    return {file, line, column};
  }
#else
  static constexpr SourceLocation current(
      std::source_location here = std::source_location::current()) {
    return {here.file_name(), here.line(), here.column()};
  }
#endif
};

class Bencher;

// A borrowed run of text. The public header avoids <string_view> and
// <string> (most of an include's cost); anything with data() and size(),
// std::string and Text included, converts to it.
struct Text {
  const char* data = "";
  std::size_t size = 0;

  constexpr Text(const char* text) : data(text), size(length(text)) {}
  constexpr Text(const char* text, std::size_t count) : data(text), size(count) {}
  template <class S,
            class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<std::size_t>(static_cast<const S*>(nullptr)->size()))>
  constexpr Text(const S& text) : data(text.data()), size(text.size()) {}

 private:
  static constexpr std::size_t length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0')
      ++n;
    return n;
  }
};

// ---- Raising failures ------------------------------------------------------
// A raised failure ends the running test at once; the runner catches it,
// writes the failure report and judges the outcome.

// The message alone.
[[noreturn]] void fail(Text message, SourceLocation where = SourceLocation::current());
// The message, ": " and the failed operation's error description.
[[noreturn]] void fail_with_error(Text message, Text error,
                                  SourceLocation where = SourceLocation::current());
// The equality form: "assertion `left == right` failed: MESSAGE\n  left: L\n right: R".
[[noreturn]] void fail_equality(std::int64_t left, std::int64_t right, Text message,
                                SourceLocation where = SourceLocation::current());

// ---- Printing --------------------------------------------------------------
// Prints through the runner: captured into the running test's output when
// capture is on, straight to the console otherwise.
void print(Text text);
void eprint(Text text);

// ---- Threads ---------------------------------------------------------------
// A thread started through the runner inherits the calling thread's capture
// target, so what it prints lands in the running test's output.
class ThreadHandle {
 public:
  struct State;

  ThreadHandle() = default;
  explicit ThreadHandle(State* state) : state_(state) {}
  static ThreadHandle failed(int error_number) {
    ThreadHandle h;
    h.error_ = error_number;
    return h;
  }
  ThreadHandle(ThreadHandle&& other) noexcept;
  ThreadHandle& operator=(ThreadHandle&& other) noexcept;
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  // Dropping a handle without joining leaves the thread running on its own.
  ~ThreadHandle();

  bool valid() const { return state_ != nullptr; }
  // The system's description of why the thread could not be started.
  const char* error_description() const;
  // Waits for the thread. Returns false when it ended by a raised failure
  // (its failure report has been written by then).
  bool join();
  // Waits at most `timeout_ms`. Returns false when the thread is still
  // running; then the handle stays valid and may be waited on again.
  bool join_for(std::uint64_t timeout_ms);

 private:
  State* state_ = nullptr;
  int error_ = 0;
};

namespace detail {
using ThreadEntry = void (*)(void* context);
ThreadHandle spawn_thread(ThreadEntry entry, void* context, ThreadEntry discard);
}  // namespace detail

// Starts `function` (any callable without arguments) on a new thread.
template <class F>
ThreadHandle spawn_thread(F function) {
  auto* boxed = new F(static_cast<F&&>(function));
  return detail::spawn_thread(
      [](void* c) {
        F* f = static_cast<F*>(c);
        struct Owner {
          F* f;
          ~Owner() { delete f; }
        } owner{f};
        (*f)();
      },
      boxed, [](void* c) { delete static_cast<F*>(c); });
}

// ---- Registration ----------------------------------------------------------
// The kind of a test: it picks the test's time limits and how a JUnit report
// names it. No test form registers a DocTest today; the kind stays because
// its own time setting (RUNNER_TIME_DOCTEST) and the JUnit split of its name
// into class and name are behaviour the runner defines for such tests.
enum class Kind : unsigned char { Unit, Integration, DocTest, Unknown };

// Whether a test passes only by failing: no; yes, with any failure; yes,
// with a failure whose text contains a given substring.
enum class ExpectedFailureKind : unsigned char { No, Yes, YesWithMessage };

// Attributes a test may carry. Combine them in the RUNNER_TEST macro.
struct Attributes {
  Kind kind = Kind::Unit;
  bool ignore = false;
  const char* ignore_message = nullptr;  // null: ignored without a message
  ExpectedFailureKind expected_failure = ExpectedFailureKind::No;
  const char* expected_substring = nullptr;  // only for YesWithMessage
};

struct Attribute {
  void (*apply)(Attributes&, const char*);
  const char* text;
  constexpr Attribute operator()(int) const { return *this; }  // see attributes_if
};

namespace detail {
constexpr void set_ignore(Attributes& a, const char* m) {
  a.ignore = true;
  a.ignore_message = m;
}
constexpr void set_should_panic(Attributes& a, const char* m) {
  a.expected_failure = m ? ExpectedFailureKind::YesWithMessage : ExpectedFailureKind::Yes;
  a.expected_substring = m;
}
constexpr void set_integration(Attributes& a, const char*) {
  a.kind = Kind::Integration;
}
constexpr void set_unit(Attributes& a, const char*) {
  a.kind = Kind::Unit;
}
constexpr void set_unknown(Attributes& a, const char*) {
  a.kind = Kind::Unknown;
}
}  // namespace detail

// Skip the test in normal runs (optionally saying why).
constexpr Attribute ignore(const char* message = nullptr) {
  return {detail::set_ignore, message};
}
// The test passes only if it raises a failure (whose text contains `substring`).
constexpr Attribute should_panic(const char* substring = nullptr) {
  return {detail::set_should_panic, substring};
}
inline constexpr Attribute integration{detail::set_integration, nullptr};
inline constexpr Attribute unit{detail::set_unit, nullptr};
inline constexpr Attribute unknown_kind{detail::set_unknown, nullptr};

namespace detail {
using TestFunction = void (*)();
using BenchFunction = void (*)(Bencher&);

template <class... A>
constexpr Attributes make_attributes(const A&... attributes) {
  Attributes result;
  (attributes.apply(result, attributes.text), ...);
  return result;
}
template <bool NameLast, class Make>
constexpr Attributes attributes_if(Make make) {
  if constexpr (NameLast)
    return make(0);
  return {};
}

#if __has_builtin(__builtin_COLUMN)
inline constexpr bool kLocationMarksInvocationEnd = true;
#else
inline constexpr bool kLocationMarksInvocationEnd = false;
#endif

struct NamePlace {
  const char* arguments;
  unsigned prefix_length;
  SourceLocation invocation;
  bool marks_end = kLocationMarksInvocationEnd;
};

// A group of tests named PATH::NAME (RUNNER_SUITE); the root has no name.
struct Suite {
  const char* name = nullptr;
  const Suite* parent = nullptr;
};

struct TableRows {
  const void* (*rows)();
  std::size_t (*count)(const void* rows);
  void (*run)(std::size_t row);
  Text (*label)(const void* rows, std::size_t row);
};
template <class Row, std::size_t N>
constexpr std::size_t row_count(const Row (&)[N]) {
  return N;
}
template <class Rows>
constexpr std::size_t row_count(const Rows& rows) {
  return rows.size();
}
template <class Row>
struct RowType {
  using type = Row;
};
template <class Row>
RowType<Row> row_type_of(const Row&);
template <class Row>
constexpr Text row_label(const Row& row) {
  if constexpr (requires { Text(row.label); })
    return Text(row.label);
  return Text(nullptr, 0);
}
template <class Rows>
std::size_t count_rows(const void* rows) {
  return row_count(*static_cast<const Rows*>(rows));
}
template <class Rows>
Text label_row(const void* rows, std::size_t row) {
  return row_label((*static_cast<const Rows*>(rows))[row]);
}

struct Registration {
  const char* name;
  TestFunction test;      // set for a plain test
  BenchFunction bench;    // set for a benchmark
  const TableRows* rows;  // set for a table test
  Attributes attributes;
  NamePlace place;
  const Suite* suite;                      // null: the root
  const Registration* previous = nullptr;  // set when enrolled
};
bool enrol(Registration& registration);

// Whether the last stringized macro argument (after the last comma) is a name.
constexpr bool last_argument_is_name(const char* arguments) {
  const char* last = arguments;
  for (const char* c = arguments; *c != '\0'; ++c)
    last = *c == ',' ? c + 1 : last;
  while (*last == ' ')
    ++last;
  bool name = !(*last >= '0' && *last <= '9') && *last != '\0';
  for (; *last != '\0'; ++last)
    name = name && (((*last | 32) >= 'a' && (*last | 32) <= 'z') || *last == '_' ||
                    (*last >= '0' && *last <= '9'));
  return name;
}
}  // namespace detail

}  // namespace runner

// The suite of the tests outside any RUNNER_SUITE (found by lookup).
[[maybe_unused]] inline constexpr ::runner::detail::Suite runner_detail_suite{};

// Notes on the registration types, kept here among the macros because a
// comment among declarations costs a line of every test file's
// preprocessed text, and one among definitions does not.
//
// attributes_if: the macros call each attribute with a placeholder of a
// template's type (an Attribute returns itself), so what stands in an
// attribute's place is looked up only when the name is last: a misplaced
// name gives only the sentence of its static_assert.
//
// kLocationMarksInvocationEnd: where the location of a macro invocation
// points. clang's builtin gives the end of the invocation (the closing
// parenthesis), std::source_location under g++ its start. The test file's
// compiler decides, not the runner library's, so the rule travels with
// each registration (NamePlace::marks_end).
//
// NamePlace: where a test's name stands, told by the macro that declares
// it. The name is the last macro argument, written directly before the
// closing parenthesis; `arguments` is the macro's arguments as spelled
// (stringized) and `prefix_length` the length of the macro name and its
// parenthesis.
//
// TableRows: the rows of a table test, reached through functions so that
// the rows may be any array or container, read once the registry is built.
// A table's own functions give the rows' address and run a row; counting
// and labelling are instantiated once per type of rows, shared by every
// table of that type. A row's label is a Text whose data is null when the
// row has none (its index names it then).
//
// Registration: everything a registration needs, constant-initialised
// (the macros declare it constinit), so that a test file's static
// initialiser makes one call per test, enrol(), with the address of
// constant data and no temporaries. An initialiser that built each
// registration from temporaries took g++'s optimiser time that grew with
// the square of the number of tests in the file. enrol() adds the
// registration to a chain of all registrations (through `previous`); the
// registry reads the chain once, when the count is known, so registering
// allocates nothing.

#define RUNNER_DETAIL_CAT_(a, b) a##b
#define RUNNER_DETAIL_CAT(a, b) RUNNER_DETAIL_CAT_(a, b)
#define RUNNER_DETAIL_NARGS_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, N, ...) N
#define RUNNER_DETAIL_NARGS(...) \
  RUNNER_DETAIL_NARGS_(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
// The functions and objects a test declares are named by a counter, not by
// the test's name, which may be anything when the macro is misused.
#define RUNNER_DETAIL_ID RUNNER_DETAIL_CAT(runner_detail_test_, __COUNTER__)

// Put first so that its sentence is the first error of a misplaced name.
#define RUNNER_DETAIL_NAME_LAST(example, args_text)                 \
  static_assert(::runner::detail::last_argument_is_name(args_text), \
                "the test's name comes last, after its attributes: " example)

#define RUNNER_DETAIL_PLACE(macro, args_text)                             \
  ::runner::detail::NamePlace {                                           \
    args_text, sizeof(macro "(") - 1, ::runner::SourceLocation::current() \
  }

#define RUNNER_DETAIL_ATTRIBUTES(args_text, ...)                                       \
  ::runner::detail::attributes_if<::runner::detail::last_argument_is_name(args_text)>( \
      []([[maybe_unused]] auto runner_detail_p) {                                      \
        return ::runner::detail::make_attributes(__VA_ARGS__);                         \
      })

// One form of test (DEFINE), given its generated identifier, the macro's
// arguments as spelled, the argument before the attributes (a fixture, the
// rows; empty for a plain test), the name and the attributes.
#define RUNNER_DETAIL_A1(define, s, lead, n) define(RUNNER_DETAIL_ID, s, lead, n, )
#define RUNNER_DETAIL_A2(define, s, lead, a, n) \
  define(RUNNER_DETAIL_ID, s, lead, n, a(runner_detail_p))
#define RUNNER_DETAIL_A3(define, s, lead, a, b, n) \
  define(RUNNER_DETAIL_ID, s, lead, n, a(runner_detail_p), b(runner_detail_p))
#define RUNNER_DETAIL_A4(define, s, lead, a, b, c, n) \
  define(RUNNER_DETAIL_ID, s, lead, n, a(runner_detail_p), b(runner_detail_p), c(runner_detail_p))
#define RUNNER_DETAIL_A5(define, s, lead, a, b, c, d, n)                                           \
  define(RUNNER_DETAIL_ID, s, lead, n, a(runner_detail_p), b(runner_detail_p), c(runner_detail_p), \
         d(runner_detail_p))
// Too many attributes: one error with a sentence, and a function of no use
// to take the body that follows (its `row` and `bencher` too).
#define RUNNER_DETAIL_TOO_MANY(...)                                               \
  static_assert(false, "a test takes at most four attributes, then its name");    \
  [[maybe_unused]] static void RUNNER_DETAIL_ID([[maybe_unused]] const auto& row, \
                                                [[maybe_unused]] const auto& bencher)
#define RUNNER_DETAIL_A6 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_A7 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_A8 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_A9 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_A10 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_A11 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_A12 RUNNER_DETAIL_TOO_MANY
#define RUNNER_DETAIL_FORM(define, args_text, lead, ...)               \
  RUNNER_DETAIL_CAT(RUNNER_DETAIL_A, RUNNER_DETAIL_NARGS(__VA_ARGS__)) \
  (define, args_text, lead, __VA_ARGS__)

// A test's constant registration, then the one call that enrols it.
#define RUNNER_DETAIL_REGISTER(id, macro, args_text, name, test, bench, rows, ...)      \
  static constinit ::runner::detail::Registration RUNNER_DETAIL_CAT(id, _registration){ \
      #name,                                                                            \
      test,                                                                             \
      bench,                                                                            \
      rows,                                                                             \
      RUNNER_DETAIL_ATTRIBUTES(args_text, __VA_ARGS__),                                 \
      RUNNER_DETAIL_PLACE(macro, args_text),                                            \
      &runner_detail_suite};                                                            \
  [[maybe_unused]] static const bool RUNNER_DETAIL_CAT(id, _enrolled) =                 \
      ::runner::detail::enrol(RUNNER_DETAIL_CAT(id, _registration))

#define RUNNER_DETAIL_DEFINE_TEST(id, args_text, lead, name, ...)                                 \
  RUNNER_DETAIL_NAME_LAST("RUNNER_TEST(runner::ignore(), name)", args_text);                      \
  static void id();                                                                               \
  RUNNER_DETAIL_REGISTER(id, "RUNNER_TEST", args_text, name, &id, nullptr, nullptr, __VA_ARGS__); \
  static void id()

#define RUNNER_DETAIL_DEFINE_BENCH(id, args_text, lead, name, ...)                                 \
  RUNNER_DETAIL_NAME_LAST("RUNNER_BENCH(runner::ignore(), name)", args_text);                      \
  static void id(::runner::Bencher&);                                                              \
  RUNNER_DETAIL_REGISTER(id, "RUNNER_BENCH", args_text, name, nullptr, &id, nullptr, __VA_ARGS__); \
  static void id([[maybe_unused]] ::runner::Bencher& bencher)

// RUNNER_TEST([attributes...,] name) { body }
// The name comes last, directly before the closing parenthesis: the
// registry records where it stands.
#define RUNNER_TEST(...) RUNNER_DETAIL_FORM(RUNNER_DETAIL_DEFINE_TEST, #__VA_ARGS__, , __VA_ARGS__)
// RUNNER_BENCH([attributes...,] name) { body using the runner::Bencher& parameter `bencher` }
#define RUNNER_BENCH(...) \
  RUNNER_DETAIL_FORM(RUNNER_DETAIL_DEFINE_BENCH, #__VA_ARGS__, , __VA_ARGS__)

// Suites, fixtures and table tests.
#include "runner/test_forms.hpp"
// Typed assertions and checks, the printing of values, failure context.
#include "runner/assertions.hpp"
#include "runner/context.hpp"
