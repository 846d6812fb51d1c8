/*
 * Takes both stdio locks, standard error first, and returns without unlocking either.
 */
#include <stdio.h>

#include "platform/stdio_lock.hpp"

namespace platform {

void lock_standard_streams_forever() {
  ::flockfile(stderr);
  ::flockfile(stdout);
}

}  // namespace platform
