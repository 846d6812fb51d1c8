#include "runner/duplicate_names.hpp"

namespace runner {
namespace {

// A table's rows all stand at the table test's place: the row tells them
// apart.
std::string place_of(const TestDescriptor& test) {
  std::string place = test.source_path + ":" + std::to_string(test.start_line) + ":" +
                      std::to_string(test.start_col);
  if (test.table_row)
    place += " (row " + std::to_string(*test.table_row) + ")";
  return place;
}

}  // namespace

std::optional<std::string> duplicate_test_name(const std::vector<TestDescriptor>& tests) {
  for (std::size_t i = 1; i < tests.size(); ++i) {
    if (tests[i].name == tests[i - 1].name) {
      return "duplicate test name `" + tests[i].name + "`: first registered at " +
             place_of(tests[i - 1]) + ", again at " + place_of(tests[i]);
    }
  }
  return std::nullopt;
}

}  // namespace runner
