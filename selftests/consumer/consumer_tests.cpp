// A consumer's tests: a suite, a fixture and a table test.
#include <map>
#include <string>

#include "runner/runner.hpp"

RUNNER_SUITE(inventory) {
  RUNNER_TEST(starts_empty) {
    const std::map<std::string, int> stock;
    runner::assert_eq(stock.size(), 0u);
  }
}  // RUNNER_SUITE(inventory)

struct Shelf {
  Shelf() { stock["apple"] = 3; }
  std::map<std::string, int> stock;
};

RUNNER_TEST_F(Shelf, holds_apples) {
  // `at` throws on a missing key, where `operator[]` would insert a zero count.
  runner::assert_eq(stock.at("apple"), 3);
}

struct Sum {
  const char* label;
  int left;
  int right;
  int total;
};
constexpr Sum kSums[] = {{"small", 1, 2, 3}, {"negative", -4, 1, -3}};

// `row` in the body is supplied by the macro; for the second entry it checks -4 + 1 against -3.
RUNNER_TEST_TABLE(kSums, sums) {
  runner::assert_eq(row.left + row.right, row.total);
}
