// Color numbers and console text attributes. The attribute console keeps
// the foreground in bits 0 to 3 and the background in bits 4 to 7, with blue
// and red in swapped places compared with the common color numbering, and
// bit 3 (bit 7 for the background) as the bright bit.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The foreground and background as color numbers of the common 8-color
// numbering (8 to 15 being the bright forms of 0 to 7).
struct ConsoleColors {
  unsigned foreground = 7;  // white
  unsigned background = 0;  // black
};

// The four attribute bits of color number n: n is taken modulo 8, and the
// bright bit is added when n is 8 or more.
std::uint16_t color_attribute_bits(unsigned color);

// The colors of an attribute word; white on black when it could not be read.
ConsoleColors colors_from_attributes(std::optional<std::uint16_t> attributes);

// The attribute word that shows `colors`: bits(foreground) + 16 * bits(background).
std::uint16_t attributes_for(ConsoleColors colors);

}  // namespace platform
