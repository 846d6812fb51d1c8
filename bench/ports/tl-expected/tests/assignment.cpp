/*
 * Drives tl::expected through assignments that keep its state or switch it between value and
 * error, then tries copy assignment with class types on both sides. Steps in the first test build
 * on e1 and e4 as earlier lines left them.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

RUNNER_TEST(simple_assignment) {
  tl::expected<int, int> e1 = 42;
  tl::expected<int, int> e2 = 17;
  tl::expected<int, int> e3 = 21;
  tl::expected<int, int> e4 = tl::make_unexpected(42);
  tl::expected<int, int> e5 = tl::make_unexpected(17);
  tl::expected<int, int> e6 = tl::make_unexpected(21);

  e1 = e2;
  RUNNER_ASSERT(e1);
  RUNNER_ASSERT(*e1 == 17);
  RUNNER_ASSERT(e2);
  RUNNER_ASSERT(*e2 == 17);

  e1 = std::move(e2);
  RUNNER_ASSERT(e1);
  RUNNER_ASSERT(*e1 == 17);
  // Moving from an expected does not empty it: e2 keeps its value state, and moving an int copies
  // it, so 17 remains.
  RUNNER_ASSERT(e2);
  RUNNER_ASSERT(*e2 == 17);

  e1 = 42;
  RUNNER_ASSERT(e1);
  RUNNER_ASSERT(*e1 == 42);

  auto unex = tl::make_unexpected(12);
  e1 = unex;
  RUNNER_ASSERT(!e1);
  RUNNER_ASSERT(e1.error() == 12);

  e1 = tl::make_unexpected(42);
  RUNNER_ASSERT(!e1);
  RUNNER_ASSERT(e1.error() == 42);

  e1 = e3;
  RUNNER_ASSERT(e1);
  RUNNER_ASSERT(*e1 == 21);

  e4 = e5;
  RUNNER_ASSERT(!e4);
  RUNNER_ASSERT(e4.error() == 17);

  e4 = std::move(e6);
  RUNNER_ASSERT(!e4);
  RUNNER_ASSERT(e4.error() == 21);

  e4 = e1;
  RUNNER_ASSERT(e4);
  RUNNER_ASSERT(*e4 == 21);
}

RUNNER_TEST(assignment_deletion) {
  struct has_all {
    has_all() = default;
    has_all(const has_all &) = default;
    has_all(has_all &&) noexcept = default;
    has_all &operator=(const has_all &) = default;
  };

  tl::expected<has_all, has_all> e1 = {};
  tl::expected<has_all, has_all> e2 = {};
  e1 = e2;

  struct except_move {
    except_move() = default;
    except_move(const except_move &) = default;
    // tl::expected deletes its copy assignment when the error type's move constructor may throw.
    except_move(except_move &&) noexcept(false){};
    except_move &operator=(const except_move &) = default;
  };
  tl::expected<except_move, except_move> e3 = {};
  tl::expected<except_move, except_move> e4 = {};
  // e3 = e4; should not compile
}
