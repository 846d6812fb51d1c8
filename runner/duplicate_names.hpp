// Two registered tests with the same full name cannot be told apart by a
// filter, a report or CTest; the process entry refuses to run with them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/records.hpp"

namespace runner {

// The text naming the first name registered twice and both places, or
// nothing when every name is unique. `tests` is sorted by name, equal names
// in registration order.
std::optional<std::string> duplicate_test_name(const std::vector<TestDescriptor>& tests);

}  // namespace runner
