#include "platform/console_attributes.hpp"

namespace platform {
namespace {

// Colour number (0-7) to attribute bits and back: the mapping only swaps
// blue with red and cyan with yellow, so it is its own inverse.
constexpr std::uint16_t kSwapRedBlue[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint16_t kBrightBit = 8;

unsigned colour_of_nibble(unsigned nibble) {
  return kSwapRedBlue[nibble & 7u] + ((nibble & kBrightBit) != 0 ? 8u : 0u);
}

}  // namespace

std::uint16_t colour_attribute_bits(unsigned colour) {
  return static_cast<std::uint16_t>(kSwapRedBlue[colour % 8] + (colour >= 8 ? kBrightBit : 0));
}

ConsoleColours colours_from_attributes(std::optional<std::uint16_t> attributes) {
  if (!attributes)
    return ConsoleColours{};
  return ConsoleColours{colour_of_nibble(*attributes & 0xFu),
                        colour_of_nibble((*attributes >> 4) & 0xFu)};
}

std::uint16_t attributes_for(ConsoleColours colours) {
  return static_cast<std::uint16_t>(colour_attribute_bits(colours.foreground) +
                                    16 * colour_attribute_bits(colours.background));
}

}  // namespace platform
