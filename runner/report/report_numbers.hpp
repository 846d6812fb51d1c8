// Numbers in the machine-readable reports.
#pragma once

#include <string>

#include "runner/records.hpp"

namespace runner {

// The shortest decimal that reads back to the same double, never in
// exponent form and without a fraction when whole: 1.5, 0.000731, 2, 0.
std::string shortest_decimal(double value);

// A duration in seconds, as a double.
double seconds_of(Duration duration);

}  // namespace runner
