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

// Rows of a table all stand at the table's place: the rows tell them apart.
TEST(DuplicateNames, RowsOfATableAreNamedByTheirIndex) {
  runner::TestDescriptor first = test_at("t::x", 4), again = test_at("t::x", 4);
  first.table_row = 0;
  again.table_row = 2;
  EXPECT_EQ(runner::duplicate_test_name({first, again}),
            "duplicate test name `t::x`: first registered at t.cpp:4:7 (row 0), again at "
            "t.cpp:4:7 (row 2)");
  // A plain test and a row: only the row has an index.
  EXPECT_EQ(runner::duplicate_test_name({test_at("t::x", 1), again}),
            "duplicate test name `t::x`: first registered at t.cpp:1:7, again at t.cpp:4:7 (row "
            "2)");
}

}  // namespace
