#include "platform/utf8.hpp"

namespace platform {

Utf8Char read_utf8_char(std::string_view bytes, std::size_t at, Surrogates surrogates) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return {lead, 1, true};
  std::size_t need;
  char32_t code_point;
  // The range of the second byte; the later ones are always 0x80..0xBF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, code_point = lead & 0x0Fu;
    if (lead == 0xE0)
      low = 0xA0;  // shorter forms are overlong
    if (lead == 0xED && surrogates == Surrogates::Refuse)
      high = 0x9F;  // above are the surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, code_point = lead & 0x07u;
    if (lead == 0xF0)
      low = 0x90;  // shorter forms are overlong
    if (lead == 0xF4)
      high = 0x8F;  // above is beyond U+10FFFF
  } else {
    return {};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= bytes.size())
      return {kReplacementCharacter, k, false};
    const unsigned char next = byte(k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
      return {kReplacementCharacter, k, false};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return {code_point, need + 1, true};
}

std::size_t incomplete_utf8_suffix(std::string_view bytes, Surrogates surrogates) {
  // A sequence is at most four bytes: an incomplete one starts in the last three.
  const std::size_t from = bytes.size() > 3 ? bytes.size() - 3 : 0;
  for (std::size_t at = from; at < bytes.size(); ++at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0xC2 || lead > 0xF4)
      continue;
    // Invalid only for want of bytes: it read up to the end without a bad one.
    const Utf8Char c = read_utf8_char(bytes, at, surrogates);
    if (!c.valid && at + c.length == bytes.size())
      return bytes.size() - at;
  }
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = read_utf8_char(bytes, i);
    if (!c.valid)
      return false;
    i += c.length;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = read_utf8_char(bytes, i);
    if (c.valid)
      out.append(bytes.substr(i, c.length));
    else
      append_utf8(out, kReplacementCharacter);
    i += c.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  const auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

}  // namespace platform
