#include "runner/report/report_numbers.hpp"

#include <charconv>

namespace runner {

std::string shortest_decimal(double value) {
  // Fixed notation of the largest double has 309 digits before the point.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

double seconds_of(Duration duration) {
  return static_cast<double>(duration.count()) / 1e9;
}

}  // namespace runner
