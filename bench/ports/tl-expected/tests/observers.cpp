/*
 * Checks what the accessors of tl::expected return, both the contents and the exact reference
 * type, which must follow the constness and value category of the object.
 */
#include "runner/runner.hpp"
#include <tl/expected.hpp>

struct move_detector {
  move_detector() = default;
  // Marks the source, not the new object, so a test can see which side was moved from.
  move_detector(move_detector &&rhs) { rhs.been_moved = true; }
  bool been_moved = false;
};

RUNNER_TEST(observers) {
    tl::expected<int,int> o1 = 42;
    tl::expected<int,int> o2 {tl::unexpect, 0};
    const tl::expected<int,int> o3 = 42;

  RUNNER_ASSERT(*o1 == 42);
  RUNNER_ASSERT(*o1 == o1.value());
  RUNNER_ASSERT(o2.value_or(42) == 42);
  RUNNER_ASSERT(o2.error() == 0);
  RUNNER_ASSERT(o3.value() == 42);
  auto success = std::is_same<decltype(o1.value()), int &>::value;
  RUNNER_ASSERT(success);
  success = std::is_same<decltype(o3.value()), const int &>::value;
  RUNNER_ASSERT(success);
  // Inside decltype nothing is evaluated, so o1 is not moved from.
  success = std::is_same<decltype(std::move(o1).value()), int &&>::value;
  RUNNER_ASSERT(success);

  #ifndef TL_EXPECTED_NO_CONSTRR
  success = std::is_same<decltype(std::move(o3).value()), const int &&>::value;
  RUNNER_ASSERT(success);
  #endif

  tl::expected<move_detector,int> o4{tl::in_place};
  move_detector o5 = std::move(o4).value();
  // Moving the value out leaves o4 engaged, so its marked value can still be read.
  RUNNER_ASSERT(o4->been_moved);
  RUNNER_ASSERT(!o5.been_moved);
}
