// The table of registered tests, fixed before the entry runs.
#pragma once

#include <vector>

#include "runner/records.hpp"

namespace runner {

// Every registered test, sorted by name in byte order.
const std::vector<TestDescriptor>& registry();
// The same table, handed over whole: the process entry owns it from then on,
// and the registry is empty afterwards.
std::vector<TestDescriptor> take_registry();

// Adds a descriptor (used by the registration macros and by tests of the
// runner itself). Must not be called once registry() has been read.
void register_test(TestDescriptor desc);

}  // namespace runner
