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

}  // namespace
