// How a delivered message is printed: one line, "[CHANNEL] SENDER: BODY".
#pragma once

#include <string>
#include <string_view>

#include "vesk/store.hpp"

namespace vesk {

// Backslash, line feed, carriage return and the other control characters
// are escaped (\\, \n, \r, \t, \xHH), so a field never breaks its line and
// the escaped text reads back unambiguously.
std::string escape_field(std::string_view text);

// The line for one message, ending in "\n".
std::string message_line(const Message& message);

}  // namespace vesk
