// UTF-8: checking, reading one character at a time, lossy decoding and
// encoding. The one reader of UTF-8 for the whole project (the reports, the
// command line, the race test, the Windows text conversions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character as read from UTF-8 bytes.
struct Utf8Char {
  char32_t code_point = kReplacementCharacter;  // U+FFFD when not valid
  // Bytes read: the whole sequence, or for an invalid one its maximal
  // subpart (at least one byte), which is what one U+FFFD replaces.
  std::size_t length = 1;
  bool valid = false;
};

// Whether the three-byte forms of the surrogate numbers U+D800..U+DFFF are
// read as characters. Text never holds them; only the UTF-16 of the Windows
// API can, so only the conversion to it accepts them.
enum class Surrogates { Refuse, Accept };

// Reads the character that starts at `bytes[at]` (`at` < `bytes.size()`).
Utf8Char read_utf8_char(std::string_view bytes, std::size_t at,
                        Surrogates surrogates = Surrogates::Refuse);

// The length of the incomplete character that `bytes` end in: the start of
// a sequence whose remaining bytes have not come yet (as when text arrives
// in pieces); 0 when the last character is whole or invalid anyway.
std::size_t incomplete_utf8_suffix(std::string_view bytes,
                                   Surrogates surrogates = Surrogates::Refuse);

bool is_valid_utf8(std::string_view bytes);
// Every invalid sequence becomes U+FFFD (maximal subparts, as the Unicode
// standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (at most U+10FFFF; a surrogate
// number gets its three-byte form, which is not valid text).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace platform
