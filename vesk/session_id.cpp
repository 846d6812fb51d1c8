/*
 * Fills 16 bytes from the system's random source, sets the fixed version and variant bits, and
 * prints them as hexadecimal.
 */
#include "vesk/session_id.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace vesk {

std::string new_session_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = random();
    for (std::size_t j = 0; j < 4; ++j)
      bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  // Only the high half changes: 0xff becomes 0x4f, so this group starts with 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4: random
  // The top two bits become 10: 0xff gives 0xbf, so the digit is 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // the usual variant
  std::string id;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0xf];
  }
  return id;
}

}  // namespace vesk
