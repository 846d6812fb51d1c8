/*
 * Uses the C runtime's stream locks, taken in the order error, then output.
 */
#include <stdio.h>

#include "platform/stdio_lock.hpp"

namespace platform {

void lock_standard_streams_forever() {
  ::_lock_file(stderr);
  ::_lock_file(stdout);
}

}  // namespace platform
