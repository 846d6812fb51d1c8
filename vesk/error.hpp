// Errors inside vesk are values: the project's Result holding either a value
// or an Error whose message is already worded for the person at the
// terminal.
#pragma once

#include <string>

#include "platform/result.hpp"

namespace vesk {

struct Error {
  std::string message;
};

template <class T>
using Result = platform::Result<T, Error>;
// Success without a value.
using Status = platform::Result<void, Error>;

}  // namespace vesk
