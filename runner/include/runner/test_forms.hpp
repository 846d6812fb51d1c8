// The forms of test beyond RUNNER_TEST: suites, fixtures and table tests.
// Part of the public header: macros only.
#pragma once

#include "runner/runner.hpp"

// ---- Suites ----------------------------------------------------------------
// RUNNER_SUITE(path) { tests } gives every test inside the braces a
// name that starts with the path and "::".
//
//   RUNNER_SUITE(cache) {
//   RUNNER_TEST(erase_works) {}      // cache::erase_works
//   RUNNER_SUITE(eviction) {
//   RUNNER_TEST(oldest_goes) {}      // cache::eviction::oldest_goes
//   }
//   }
//
// The braces are a namespace of its own, one per RUNNER_SUITE, so a suite
// may be opened again further down or in another file. Inside, the tests
// find the suite by unqualified lookup of `runner_detail_suite`; the nested
// one finds its parent the same way before it hides it.
#define RUNNER_DETAIL_SUITE(space, path_text)                                             \
  namespace space {                                                                       \
  [[maybe_unused]] static constexpr const ::runner::detail::Suite* runner_detail_parent = \
      &runner_detail_suite;                                                               \
  [[maybe_unused]] static constexpr ::runner::detail::Suite runner_detail_suite{          \
      path_text, runner_detail_parent};                                                   \
  }                                                                                       \
  namespace space

// RUNNER_SUITE(path) { tests }: the path is a name or names joined by "::".
#define RUNNER_SUITE(...) \
  RUNNER_DETAIL_SUITE(RUNNER_DETAIL_CAT(runner_detail_suite_, __COUNTER__), #__VA_ARGS__)

// ---- Fixtures --------------------------------------------------------------
// RUNNER_TEST_F(Fixture, [attributes...,] name) { body } runs the
// body as a member function of a type derived from Fixture, made for the
// test on the test's own thread.
//
//   struct Cache {
//     Cache() { lru.put("k", 1); }   // set-up
//     ~Cache() { lru.clear(); }      // tear-down, also when the body fails
//     Lru lru{2};
//   };
//   RUNNER_TEST_F(Cache, keeps_what_fits) { runner::assert_eq(lru.size(), 1u); }
//
// A failure raised by the body unwinds through the fixture, so its
// destructor runs; a destructor must not raise (use the checks there).
#define RUNNER_DETAIL_DEFINE_FIXTURE_TEST(id, args_text, fixture, name, ...)                 \
  RUNNER_DETAIL_NAME_LAST("RUNNER_TEST_F(Fixture, runner::ignore(), name)", args_text);      \
  namespace {                                                                                \
  struct id final : fixture {                                                                \
    void runner_detail_body();                                                               \
  };                                                                                         \
  }                                                                                          \
  static void RUNNER_DETAIL_CAT(id, _run)() {                                                \
    id fixture_object;                                                                       \
    fixture_object.runner_detail_body();                                                     \
  }                                                                                          \
  RUNNER_DETAIL_REGISTER(id, "RUNNER_TEST_F", args_text, name, &RUNNER_DETAIL_CAT(id, _run), \
                         nullptr, nullptr, __VA_ARGS__);                                     \
  void id::runner_detail_body()

#define RUNNER_DETAIL_F_(args_text, fixture, ...) \
  RUNNER_DETAIL_FORM(RUNNER_DETAIL_DEFINE_FIXTURE_TEST, args_text, fixture, __VA_ARGS__)
// RUNNER_TEST_F(Fixture, [attributes...,] name) { body, a member of Fixture's kind }
#define RUNNER_TEST_F(...) RUNNER_DETAIL_F_(#__VA_ARGS__, __VA_ARGS__)

// ---- Table tests -----------------------------------------------------------
// RUNNER_TEST_TABLE(rows, [attributes...,] name) { body using
// `row` } registers one test per row of `rows` (an array or a container
// with size() and operator[]), named NAME::LABEL when the row has a member
// `label` (a C string or string-like) and NAME::INDEX otherwise. Part of the
// public header.
//
//   struct Square { const char* label; int in, out; };
//   constexpr Square kSquares[] = {{"zero", 0, 0}, {"three", 3, 9}};
//   RUNNER_TEST_TABLE(kSquares, squares) { runner::assert_eq(row.in * row.in, row.out); }
//
// Each row is a test of its own: selected, listed and reported by its name.

// The type of the rows' elements, without const: `row` is a const
// reference to it, so the body is an ordinary function (member templates
// and structured bindings of `row` work as anywhere).
#define RUNNER_DETAIL_ROW_TYPE(rows) RUNNER_DETAIL_TYPE_OF((rows)[0])

#define RUNNER_DETAIL_TYPE_OF(value) decltype(::runner::detail::row_type_of(value))::type

#define RUNNER_DETAIL_TABLE_ROWS(id, rows, run_row)                                             \
  static const void* RUNNER_DETAIL_CAT(id, _table)() {                                          \
    return &(rows);                                                                             \
  }                                                                                             \
  static void RUNNER_DETAIL_CAT(id, _run)(std::size_t i) {                                      \
    run_row;                                                                                    \
  }                                                                                             \
  static constexpr ::runner::detail::TableRows RUNNER_DETAIL_CAT(id, _rows) {                   \
    &RUNNER_DETAIL_CAT(id, _table), &::runner::detail::count_rows<RUNNER_DETAIL_TYPE_OF(rows)>, \
        &RUNNER_DETAIL_CAT(id, _run), &::runner::detail::label_row<RUNNER_DETAIL_TYPE_OF(rows)> \
  }

#define RUNNER_DETAIL_DEFINE_TABLE_TEST(id, args_text, rows, name, ...)                  \
  RUNNER_DETAIL_NAME_LAST("RUNNER_TEST_TABLE(rows, runner::ignore(), name)", args_text); \
  static void id(const RUNNER_DETAIL_ROW_TYPE(rows) & row);                              \
  RUNNER_DETAIL_TABLE_ROWS(id, rows, id(rows[i]));                                       \
  RUNNER_DETAIL_REGISTER(id, "RUNNER_TEST_TABLE", args_text, name, nullptr, nullptr,     \
                         &RUNNER_DETAIL_CAT(id, _rows), __VA_ARGS__);                    \
  static void id([[maybe_unused]] const RUNNER_DETAIL_ROW_TYPE(rows) & row)

#define RUNNER_DETAIL_R_(args_text, rows, ...) \
  RUNNER_DETAIL_FORM(RUNNER_DETAIL_DEFINE_TABLE_TEST, args_text, rows, __VA_ARGS__)
// RUNNER_TEST_TABLE(rows, [attributes...,] name) { body using `row` }
#define RUNNER_TEST_TABLE(...) RUNNER_DETAIL_R_(#__VA_ARGS__, __VA_ARGS__)

// ---- Table tests with a fixture --------------------------------------------
// RUNNER_TEST_TABLE_F(Fixture, rows, [attributes...,] name) { body using
// `row` }: each row is a test of its own, as in RUNNER_TEST_TABLE, whose
// body runs as a member of a type derived from Fixture, made afresh for the
// row on the test's own thread.
//
//   struct Parser { Options options; };
//   RUNNER_TEST_TABLE_F(Parser, kFlags, flags) {
//     RUNNER_ASSERT(options.parse(row.text) == row.expected);
//   }
//
// The fixture and the rows travel to the form as one parenthesised lead.
#define RUNNER_DETAIL_LEAD_FIRST_(first, ...) first
#define RUNNER_DETAIL_LEAD_SECOND_(first, ...) __VA_ARGS__
#define RUNNER_DETAIL_LEAD_FIRST(lead) RUNNER_DETAIL_LEAD_FIRST_ lead
#define RUNNER_DETAIL_LEAD_SECOND(lead) RUNNER_DETAIL_LEAD_SECOND_ lead
#define RUNNER_DETAIL_DEFINE_FIXTURE_TABLE_TEST(id, args_text, lead, name, ...)                    \
  RUNNER_DETAIL_NAME_LAST("RUNNER_TEST_TABLE_F(Fixture, rows, runner::ignore(), name)",            \
                          args_text);                                                              \
  namespace {                                                                                      \
  struct id final : RUNNER_DETAIL_LEAD_FIRST(lead) {                                               \
    void runner_detail_body(const RUNNER_DETAIL_ROW_TYPE(RUNNER_DETAIL_LEAD_SECOND(lead)) & row);  \
  };                                                                                               \
  }                                                                                                \
  RUNNER_DETAIL_TABLE_ROWS(id, RUNNER_DETAIL_LEAD_SECOND(lead), id fixture_object;                 \
                           fixture_object.runner_detail_body(RUNNER_DETAIL_LEAD_SECOND(lead)[i])); \
  RUNNER_DETAIL_REGISTER(id, "RUNNER_TEST_TABLE_F", args_text, name, nullptr, nullptr,             \
                         &RUNNER_DETAIL_CAT(id, _rows), __VA_ARGS__);                              \
  void id::runner_detail_body(                                                                     \
      [[maybe_unused]] const RUNNER_DETAIL_ROW_TYPE(RUNNER_DETAIL_LEAD_SECOND(lead)) & row)

#define RUNNER_DETAIL_TF_(args_text, fixture, rows, ...)                                  \
  RUNNER_DETAIL_FORM(RUNNER_DETAIL_DEFINE_FIXTURE_TABLE_TEST, args_text, (fixture, rows), \
                     __VA_ARGS__)
// RUNNER_TEST_TABLE_F(Fixture, rows, [attributes...,] name) { body, a member of
// Fixture's kind, using `row` }
#define RUNNER_TEST_TABLE_F(...) RUNNER_DETAIL_TF_(#__VA_ARGS__, __VA_ARGS__)
