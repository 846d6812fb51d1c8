// A Result holds the value or the error, never both; the error of a Result
// whose value type is the error type is told apart only by Err.
#include "platform/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using platform::Err;
using platform::Result;

Result<int, std::string> half(int n) {
  if (n % 2 != 0)
    return Err{std::string("odd")};
  return n / 2;
}

TEST(Result, HoldsTheValueOrTheError) {
  const auto even = half(8);
  ASSERT_TRUE(even.ok());
  EXPECT_TRUE(even.has_value());
  EXPECT_TRUE(static_cast<bool>(even));
  EXPECT_EQ(even.value(), 4);

  const auto odd = half(7);
  ASSERT_FALSE(odd.ok());
  EXPECT_FALSE(static_cast<bool>(odd));
  EXPECT_EQ(odd.error(), "odd");
}

TEST(Result, SameValueAndErrorTypeAreToldApartByErr) {
  const Result<std::string, std::string> value = std::string("value");
  const Result<std::string, std::string> error = Err{std::string("error")};
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "value");
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "error");
}

TEST(Result, VoidResultIsSuccessOrAnError) {
  const Result<void, std::string> done;
  EXPECT_TRUE(done.ok());
  const Result<void, std::string> failed = std::string("no");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no");
  const Result<void, std::string> wrapped = Err{"wrapped"};
  ASSERT_FALSE(wrapped.ok());
  EXPECT_EQ(wrapped.error(), "wrapped");
}

TEST(Result, MoveOnlyValuesMoveOut) {
  Result<std::unique_ptr<int>, std::string> held = std::make_unique<int>(5);
  ASSERT_TRUE(held.ok());
  const std::unique_ptr<int> taken = std::move(held).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);
}

// Counts the objects alive, so that a Result that destroys what it holds
// twice, or never, shows.
struct Counted {
  static inline int alive = 0;
  int id;
  explicit Counted(int i) : id(i) { ++alive; }
  Counted(const Counted& other) : id(other.id) { ++alive; }
  Counted(Counted&& other) noexcept : id(other.id) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
};

TEST(Result, CopiesAssignmentsAndMovesKeepExactlyOneHeldObject) {
  {
    Result<Counted, Counted> value = Counted(1);
    Result<Counted, Counted> error = Err{Counted(2)};
    EXPECT_EQ(Counted::alive, 2);

    Result<Counted, Counted> copy = value;  // a copy holds a value too
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy.value().id, 1);
    EXPECT_EQ(Counted::alive, 3);

    copy = error;  // a value replaced by an error
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.error().id, 2);
    EXPECT_EQ(Counted::alive, 3);

    copy = std::move(value);  // and back, by a move
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(copy.value().id, 1);

    Result<Counted, Counted> moved = std::move(error);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().id, 2);
    EXPECT_EQ(Counted::alive, 4);  // moved-from ones are still alive
  }
  EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
