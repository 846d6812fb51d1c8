// The registry: registrars and directly registered descriptors come out as
// one table sorted by name in byte order, equal names in registration order.
// This binary registers no tests of its own, so the table holds only what
// each test here puts into it; every test takes the whole table back out.
#include "runner/registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using runner::TestDescriptor;
using runner::detail::NamePlace;
using runner::detail::Registrar;

void body() {}

// Where a registrar's macro would have stood: the name alone as its
// arguments, at column 1 of `line`.
NamePlace place_of(const char* name, std::uint_least32_t line) {
  return NamePlace{name, sizeof("RUNNER_TEST(") - 1, runner::SourceLocation{"f.cpp", line, 1}};
}

std::vector<std::pair<std::string, std::size_t>> names_and_lines(
    const std::vector<TestDescriptor>& tests) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const auto& t : tests)
    out.emplace_back(t.name, t.start_line);
  return out;
}

TEST(Registry, RegistrarsComeOutSortedByBytesWithEqualNamesInRegistrationOrder) {
  // "Z" sorts before "a", and a name starting with a multi-byte character
  // after every ASCII name.
  const Registrar r1("b", body, {}, place_of("b", 1));
  const Registrar r2("\xC3\xA9t\xC3\xA9", body, {}, place_of("\xC3\xA9t\xC3\xA9", 2));
  const Registrar r3("a", body, {}, place_of("a", 3));
  const Registrar r4("b", body, {}, place_of("b", 4));
  const Registrar r5("Z", body, {}, place_of("Z", 5));
  const Registrar r6("b", body, {}, place_of("b", 6));

  const std::vector<TestDescriptor> tests = runner::take_registry();
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"Z", 5}, {"a", 3}, {"b", 1}, {"b", 4}, {"b", 6}, {"\xC3\xA9t\xC3\xA9", 2}};
  EXPECT_EQ(names_and_lines(tests), expected);
  EXPECT_TRUE(runner::take_registry().empty());
}

TEST(Registry, DirectDescriptorsMergeWithRegistrarsByName) {
  TestDescriptor direct;
  direct.name = "m";
  direct.start_line = 10;
  runner::register_test(direct);
  direct.name = "b";
  direct.start_line = 11;
  runner::register_test(direct);
  const Registrar r1("z", body, {}, place_of("z", 1));
  const Registrar r2("a", body, {}, place_of("a", 2));
  const Registrar r3("b", body, {}, place_of("b", 3));

  const std::vector<TestDescriptor> tests = runner::take_registry();
  // The directly registered "b" came first, so it stays first among the b's.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"a", 2}, {"b", 11}, {"b", 3}, {"m", 10}, {"z", 1}};
  EXPECT_EQ(names_and_lines(tests), expected);
  for (const auto& t : tests) {
    if (t.name != "m" && t.start_line < 10) {
      EXPECT_TRUE(std::holds_alternative<runner::PlainTest>(t.body)) << t.name;
    }
  }
}

TEST(Registry, ABenchmarkRegistrarGivesABenchmarkBody) {
  const Registrar bench(
      "speed", [](runner::Bencher&) {}, {}, place_of("speed", 7));
  const std::vector<TestDescriptor> tests = runner::take_registry();
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_TRUE(tests[0].is_benchmark());
  EXPECT_EQ(tests[0].source_path, "f.cpp");
}

}  // namespace

namespace {

TEST(Registry, TheTestFilesColumnRuleFindsTheName) {
  // RUNNER_TEST(alpha) {} on line 3: the macro starts at column 1 and its
  // closing parenthesis stands at column 18; the name spans columns 13-17.
  const Registrar from_start("alpha", body, {},
                             NamePlace{"alpha", 12, runner::SourceLocation{"f.cpp", 3, 1}, false});
  const Registrar from_end("alpha", body, {},
                           NamePlace{"alpha", 12, runner::SourceLocation{"f.cpp", 3, 18}, true});
  const std::vector<TestDescriptor> tests = runner::take_registry();
  ASSERT_EQ(tests.size(), 2u);
  for (const TestDescriptor& t : tests) {
    EXPECT_EQ(t.start_line, 3u);
    EXPECT_EQ(t.start_col, 13u);
    EXPECT_EQ(t.end_col, 18u);
  }
}

std::vector<std::size_t> rows_run;

TEST(Registry, SuitesPrefixNamesAndEachTableRowIsATest) {
  static constexpr runner::detail::Suite outer{"a", nullptr};
  static constexpr runner::detail::Suite inner{"b", &outer};
  static constexpr runner::detail::TableRows rows{
      [] { return static_cast<const void*>(&rows_run); },
      [](const void* table) { return table == &rows_run ? std::size_t{2} : std::size_t{0}; },
      [](std::size_t row) { rows_run.push_back(row); },
      [](const void* table, std::size_t row) {
        return table == &rows_run && row == 1 ? runner::Text("one") : runner::Text(nullptr, 0);
      }};
  const Registrar plain("t", body, {}, place_of("t", 1), &inner);
  const Registrar table("rows", &rows, {}, place_of("rows", 2), &outer);

  std::vector<TestDescriptor> tests = runner::take_registry();
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"a::b::t", 1}, {"a::rows::0", 2}, {"a::rows::one", 2}};
  EXPECT_EQ(names_and_lines(tests), expected);
  EXPECT_EQ(tests[0].table_row, std::nullopt);
  EXPECT_EQ(tests[1].table_row, std::optional<std::size_t>(0));
  EXPECT_EQ(tests[2].table_row, std::optional<std::size_t>(1));
  rows_run.clear();
  std::get<runner::PlainTest>(tests[2].body).run();
  std::get<runner::PlainTest>(tests[1].body).run();
  EXPECT_EQ(rows_run, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
