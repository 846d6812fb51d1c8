// Comparisons that typed assertions refuse at compile time. Each macro
// turns on one; without any, the file compiles (so that a failure of the
// others is the refusal, not a broken file).
#include <string>
#include <vector>

#include "runner/runner.hpp"

void comparisons() {
  runner::assert_eq('a', 'a');
  runner::assert_eq(std::string("a"), "a");
#if defined(CHAR_WITH_INT)
  runner::assert_eq('a', 97);
#elif defined(BOOL_WITH_INT)
  runner::check_eq(true, 1);
#elif defined(ARRAYS)
  int left[2] = {1, 2}, right[2] = {1, 2};
  runner::assert_eq(left, right);
#elif defined(NOT_COMPARABLE)
  runner::assert_lt(std::vector<int>{}, 1);
#endif
}
