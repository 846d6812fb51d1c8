// Unsigned decimal numbers as the command line and the settings write them:
// optionally one "+", then digits only, no white space.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/result.hpp"

namespace runner {

enum class NumberError { Empty, InvalidDigit, TooLarge };

// Reads `text` left to right; the first problem met is the one returned.
platform::Result<std::uint64_t, NumberError> parse_decimal(std::string_view text,
                                                           std::uint64_t max);

// The reason shown in the command line's number messages.
std::string_view number_error_reason(NumberError error);

}  // namespace runner
