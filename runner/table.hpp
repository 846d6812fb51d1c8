// Table tests: RUNNER_TEST_TABLE(rows, [attributes...,] name) { body using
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
#pragma once

#include "runner/runner.hpp"

namespace runner::detail {

template <class Row, std::size_t N>
constexpr std::size_t row_count(const Row (&)[N]) {
  return N;
}
template <class Rows>
constexpr std::size_t row_count(const Rows& rows) {
  return rows.size();
}

template <class Row>
constexpr Text row_label(const Row& row) {
  if constexpr (requires { Text(row.label); })
    return Text(row.label);
  else
    return Text(nullptr, 0);
}

}  // namespace runner::detail

#define RUNNER_DETAIL_DEFINE_TABLE_TEST(args_text, rows, name, ...)                           \
  RUNNER_DETAIL_NAME_LAST("RUNNER_TEST_TABLE(rows, runner::ignore(), name)", args_text);      \
  static void name(const auto& row);                                                          \
  static constexpr ::runner::detail::TableRows RUNNER_DETAIL_CAT(runner_rows_, name){         \
      [] { return ::runner::detail::row_count(rows); }, [](std::size_t i) { name(rows[i]); }, \
      [](std::size_t i) { return ::runner::detail::row_label(rows[i]); }};                    \
  static const ::runner::detail::Registrar RUNNER_DETAIL_CAT(runner_registrar_, name){        \
      #name, &RUNNER_DETAIL_CAT(runner_rows_, name),                                          \
      ::runner::detail::make_attributes(__VA_ARGS__),                                         \
      RUNNER_DETAIL_PLACE("RUNNER_TEST_TABLE", args_text), &runner_detail_suite};             \
  static void name([[maybe_unused]] const auto& row)

#define RUNNER_DETAIL_R1(s, r, n) RUNNER_DETAIL_DEFINE_TABLE_TEST(s, r, n)
#define RUNNER_DETAIL_R2(s, r, a, n) RUNNER_DETAIL_DEFINE_TABLE_TEST(s, r, n, a)
#define RUNNER_DETAIL_R3(s, r, a, b, n) RUNNER_DETAIL_DEFINE_TABLE_TEST(s, r, n, a, b)
#define RUNNER_DETAIL_R4(s, r, a, b, c, n) RUNNER_DETAIL_DEFINE_TABLE_TEST(s, r, n, a, b, c)
#define RUNNER_DETAIL_R5(s, r, a, b, c, d, n) RUNNER_DETAIL_DEFINE_TABLE_TEST(s, r, n, a, b, c, d)
#define RUNNER_DETAIL_R6(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_TABLE")
#define RUNNER_DETAIL_R7(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_TABLE")
#define RUNNER_DETAIL_R8(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_TABLE")
#define RUNNER_DETAIL_R9(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_TABLE")
#define RUNNER_DETAIL_R10(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_TABLE")
#define RUNNER_DETAIL_R11(...) RUNNER_DETAIL_TOO_MANY("RUNNER_TEST_TABLE")
#define RUNNER_DETAIL_R_(args_text, rows, ...) \
  RUNNER_DETAIL_CAT(RUNNER_DETAIL_R, RUNNER_DETAIL_NARGS(__VA_ARGS__))(args_text, rows, __VA_ARGS__)

// RUNNER_TEST_TABLE(rows, [attributes...,] name) { body using `row` }
#define RUNNER_TEST_TABLE(...) RUNNER_DETAIL_R_(#__VA_ARGS__, __VA_ARGS__)
