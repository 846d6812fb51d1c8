#include "platform/console_attributes.hpp"

namespace platform {
namespace {

// Color number (0-7) to attribute bits and back: the mapping only swaps
// blue with red and cyan with yellow, so it is its own inverse.
constexpr std::uint16_t kSwapRedBlue[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t kBrightBit = 8;

unsigned color_of_nibble(unsigned nibble) {
  return kSwapRedBlue[nibble & 7u] + ((nibble & kBrightBit) != 0 ? 8u : 0u);
}

}  // namespace

std::uint16_t color_attribute_bits(unsigned color) {
  return static_cast<std::uint16_t>(kSwapRedBlue[color % 8] + (color >= 8 ? kBrightBit : 0));
}

ConsoleColors colors_from_attributes(std::optional<std::uint16_t> attributes) {
  if (!attributes)
    return ConsoleColors{};
  return ConsoleColors{color_of_nibble(*attributes & 0xFu),
                       color_of_nibble((*attributes >> 4) & 0xFu)};
}

std::uint16_t attributes_for(ConsoleColors colors) {
  return static_cast<std::uint16_t>(color_attribute_bits(colors.foreground) +
                                    16 * color_attribute_bits(colors.background));
}

}  // namespace platform
