// Colour numbers and console text attributes. The attribute console keeps
// the foreground in bits 0 to 3 and the background in bits 4 to 7, with blue
// and red in swapped places compared with the common colour numbering, and
// bit 3 (bit 7 for the background) as the bright bit.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The foreground and background as colour numbers of the common 8-colour
// numbering (8 to 15 being the bright forms of 0 to 7).
struct ConsoleColours {
  unsigned foreground = 7;  // white
  unsigned background = 0;  // black
};

// The four attribute bits of colour number n: n is taken modulo 8, and the
// bright bit is added when n is 8 or more.
std::uint16_t colour_attribute_bits(unsigned colour);

// The colours of an attribute word; white on black when it could not be read.
ConsoleColours colours_from_attributes(std::optional<std::uint16_t> attributes);

// The attribute word that shows `colours`: bits(foreground) + 16 * bits(background).
std::uint16_t attributes_for(ConsoleColours colours);

}  // namespace platform
