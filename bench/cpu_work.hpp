// About a millisecond of CPU work that the optimiser cannot remove.
#pragma once

#include <cstdint>

namespace bench {

inline void burn_about_1ms() {
  volatile std::uint64_t sink = 0;
  std::uint64_t x = 88172645463325252ull;
  for (int i = 0; i < 700000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  sink = x;
  (void)sink;
}

}  // namespace bench
