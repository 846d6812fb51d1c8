// What only POSIX systems tell of a child's end, for code and tests that
// run there alone.
#pragma once

#include "platform/process.hpp"

namespace platform {

// The signal that ended the child, or 0 when it exited with a code.
int ending_signal(const ExitStatus& status);

}  // namespace platform
