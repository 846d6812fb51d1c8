// Suites, fixtures and table tests for the runner's end-to-end suite.
// Names with a part starting "fails_" fail on purpose; the suite's cases
// depend on the names and texts below.
#include <string>
#include <vector>

#include "runner/runner.hpp"

RUNNER_TEST(bare) {}

RUNNER_SUITE(cache) {
  RUNNER_TEST(erase_works) {}

  RUNNER_SUITE(eviction) {
    RUNNER_TEST(oldest_goes) {}
  }  // RUNNER_SUITE(eviction)
}  // RUNNER_SUITE(cache)

// The same test name in another suite is another test.
namespace store {
RUNNER_SUITE(store) {
  RUNNER_TEST(erase_works) {}
}  // RUNNER_SUITE(store)
}  // namespace store

// A suite opened again adds to it.
RUNNER_SUITE(cache) {
  RUNNER_TEST(runner::ignore("slow"), reopened) {}
}  // RUNNER_SUITE(cache)

RUNNER_SUITE(a::b) {
  RUNNER_TEST(deep) {}
}  // RUNNER_SUITE(a::b)

// Set-up and tear-down print, so that their order shows in the output.
struct Account {
  Account() { runner::print("set up\n"); }
  ~Account() { runner::print("torn down\n"); }
  int balance = 41;
};

RUNNER_TEST_F(Account, deposit) {
  ++balance;
  runner::assert_eq(balance, 42);
}

RUNNER_TEST_F(Account, fails_overdraw) {
  runner::fail("overdrawn");
}

RUNNER_SUITE(bank) {
  RUNNER_TEST_F(Account, runner::should_panic("overdrawn"), overdraw_panics) {
    balance -= 100;
    runner::fail("overdrawn by " + std::to_string(-balance));
  }
}  // RUNNER_SUITE(bank)

struct Square {
  const char* label;
  int in;
  int out;
};
constexpr Square kSquares[] = {{"zero", 0, 0}, {"three", 3, 9}, {"fails_off_by_one", 2, 5}};

RUNNER_TEST_TABLE(kSquares, squares) {
  runner::assert_eq(row.in * row.in, row.out);
}

// Rows without a label are named by their index.
const std::vector<int> kEvens = {0, 2, 4};

RUNNER_SUITE(numbers) {
  RUNNER_TEST_TABLE(kEvens, runner::integration, evens) {
    runner::assert_eq(row % 2, 0);
  }
}  // RUNNER_SUITE(numbers)

// `row` has the rows' own type: a member template and a structured binding
// compile as in any function.
struct Setting {
  const char* label;
  const char* text;
  template <class T>
  T as() const {
    return T(text[0] - '0');
  }
};
const std::vector<Setting> kSettings = {{"one", "1"}, {"fails_seven", "7"}};

RUNNER_TEST_TABLE(kSettings, settings) {
  const auto& [label, text] = row;
  RUNNER_CHECK(text[1] == '\0');
  RUNNER_ASSERT(row.as<long>() < 5);
  runner::print(std::string(label) + " passed\n");
}

// Each row gets a fixture of its own: the count starts afresh.
struct Counter {
  Counter() { runner::print("counter set up\n"); }
  int count = 0;
};
struct Step {
  const char* label;
  int by;
};
constexpr Step kSteps[] = {{"one", 1}, {"two", 2}, {"fails_forty", 40}};

RUNNER_TEST_TABLE_F(Counter, kSteps, runner::integration, counted) {
  count += row.by;
  runner::assert_lt(count, 3);
}
