// The error of a read or wait that did not end within its bound: code
// std::errc::timed_out, text "timed out after 100 ms" (or "... after 2 s"
// for whole seconds). Shared by the implementation files of each OS.
#pragma once

#include <chrono>

#include "platform/os_error.hpp"

namespace platform {

OsError timed_out_error(std::chrono::milliseconds timeout);

}  // namespace platform
