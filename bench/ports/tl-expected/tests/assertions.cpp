/*
 * Checks that reading the side an expected does not hold throws, with the library's assertions
 * routed to an exception.
 */
#include "runner/runner.hpp"
#include <stdexcept>

// Must precede the tl/expected.hpp include, which defines TL_ASSERT itself if absent.
#define TL_ASSERT(cond) if (!(cond)) { throw std::runtime_error(std::string("assertion failure")); }

#include <tl/expected.hpp>

RUNNER_TEST(assertions) {
  tl::expected<int,int> o1 = 42;
  runner::assert_throws<std::runtime_error>([&] { return o1.error(); }, "assertion failure");

  tl::expected<int,int> o2 {tl::unexpect, 0};
  runner::assert_throws<std::runtime_error>([&] { return *o2; }, "assertion failure");

  struct foo { int bar; };
  tl::expected<struct foo,int> o3 {tl::unexpect, 0};
  runner::assert_throws<std::runtime_error>([&] { return o3->bar; }, "assertion failure");
}
