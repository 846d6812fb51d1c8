// Typed assertions, checks and context as a test author writes them, for
// the runner's end-to-end suite. Names starting with "fails_" fail on
// purpose; the suite's golden depends on the texts and lines below.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/runner.hpp"

RUNNER_TEST(fails_typed_assertion) {
  const std::vector<int> squares = {1, 4, 9};
  runner::assert_eq(squares, std::vector<int>{1, 4, 10}, "squares");
}

RUNNER_TEST(fails_checks_and_goes_on) {
  const std::vector<std::string> words = {"one", "too", "three"};
  const std::vector<std::string> expected = {"one", "two", "tree"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    runner::Context row([&] { return "word " + std::to_string(i); });
    runner::check_eq(words[i], expected[i]);
  }
  runner::print("every word was checked\n");
}

RUNNER_TEST(passes_typed_assertions) {
  const std::vector<int> empty;
  runner::assert_ne(empty.size() - 1, -1);
  runner::assert_near(std::sqrt(2.0) * std::sqrt(2.0), 2.0, 1e-12);
  runner::assert_throws<std::out_of_range>([&] { return empty.at(0); });
  runner::check_lt(std::string("apple"), "banana");
}

RUNNER_TEST(runner::should_panic("left: 2"), should_panic_on_a_check) {
  runner::check_eq(2, 3);
}

// The continuing throw check, an expression check, first differences.
RUNNER_TEST(fails_expressions_and_throw_checks) {
  const std::vector<int> parsed = {3, 1, 4, 1, 5};
  RUNNER_CHECK(parsed == std::vector<int>{3, 1, 4, 1, 5, 9});
  const std::string poem = "roses are red\nviolets are blue\n";
  RUNNER_CHECK(poem == "roses are red\nviolets are violet\n");
  runner::check_throws<std::out_of_range>([&] { return parsed.at(2); });
  RUNNER_ASSERT(parsed.size() > 5);
  runner::print("not reached\n");
}

// An exception of another type that escapes the body.
RUNNER_TEST(fails_escaping_exception) {
  runner::print("about to read\n");
  throw std::out_of_range("index 7 is past the end");
}
