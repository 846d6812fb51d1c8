#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/run/siphash.hpp"

namespace {

std::vector<unsigned char> counting_bytes(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// Key 00 01 .. 0f as the two little-endian words of the reference vectors.
constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

TEST(SipHash, MatchesPublishedTwoFourVectors) {
  struct Case {
    std::size_t length;  // message is 00 01 .. (length - 1)
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},  {2, 0x0d6c8009d9a94f5aULL},
      {3, 0x85676696d7fb7e2dULL},  {15, 0xa129ca6149be45e5ULL},  // the worked example of the paper
      {63, 0x958a324ceb064572ULL},
  };
  for (const Case& c : cases) {
    const auto message = counting_bytes(c.length);
    EXPECT_EQ(runner::siphash(message.data(), message.size(), 2, 4, kKey0, kKey1), c.expected)
        << "message length " << c.length;
  }
}

TEST(SipHash, OneThreeVariantWithZeroKey) {
  // Values of an independent implementation of the same construction.
  const auto fifteen = counting_bytes(15);
  EXPECT_EQ(runner::siphash(nullptr, 0, 1, 3), 0xd1fba762150c532cULL);
  EXPECT_EQ(runner::siphash(fifteen.data(), fifteen.size(), 1, 3), 0xf30eb725bb91c9eaULL);
  const char* sixteen = "0123456789abcdef";  // exactly two full blocks, empty tail
  EXPECT_EQ(runner::siphash(reinterpret_cast<const unsigned char*>(sixteen), 16, 1, 3),
            0x1d42b30f7e060c24ULL);
}

}  // namespace
