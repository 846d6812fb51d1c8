// Two registered tests with one full name are found, naming both places.
#include "runner/duplicate_names.hpp"

#include <gtest/gtest.h>

namespace {

runner::TestDescriptor test_at(const char* name, std::size_t line) {
  runner::TestDescriptor d;
  d.name = name;
  d.source_path = "t.cpp";
  d.start_line = line;
  d.start_col = 7;
  return d;
}

TEST(DuplicateNames, TheFirstNameRegisteredTwiceIsReportedWithBothPlaces) {
  EXPECT_EQ(runner::duplicate_test_name({}), std::nullopt);
  EXPECT_EQ(runner::duplicate_test_name({test_at("a", 1), test_at("a::b", 2), test_at("b", 3)}),
            std::nullopt);
  EXPECT_EQ(runner::duplicate_test_name(
                {test_at("a", 1), test_at("s::x", 9), test_at("s::x", 4), test_at("z", 5)}),
            "duplicate test name `s::x`: first registered at t.cpp:9:7, again at t.cpp:4:7");
}

}  // namespace
