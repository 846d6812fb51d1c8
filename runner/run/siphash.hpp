// SipHash over a byte string, the hash the shuffle is made of.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runner {

// SipHash with a zero key; round counts are parameters so that the
// published 2-4 vectors can check the 1-3 variant the shuffle uses.
std::uint64_t siphash(const unsigned char* data, std::size_t size, int c_rounds, int d_rounds,
                      std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace runner
