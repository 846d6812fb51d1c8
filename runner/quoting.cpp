#include "runner/quoting.hpp"

#include <cstdint>
#include <cstdio>

namespace runner {
namespace {

void append_hex(std::string& out, std::uint32_t value) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(value));
  out.append(digits, static_cast<std::size_t>(n));
}

bool is_non_printable(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

// Length of the valid UTF-8 sequence at `i` and its code point; 0 when the
// byte there does not start one.
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t need;
  std::uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + need >= s.size())
    return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return need + 1;
}

bool is_scalar_value(std::uint32_t cp) {
  return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One decoded character: `encoded` is its UTF-8 form, written as it is
// unless it needs an escape.
void append_escaped(std::string& out, std::uint32_t cp, std::string_view encoded, char mark) {
  switch (cp) {
    case '\\':
      out += "\\\\";
      return;
    case '\0':
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    default:
      break;
  }
  if (cp == static_cast<unsigned char>(mark)) {
    out += '\\';
    out += mark;
  } else if (is_non_printable(cp)) {
    out += "\\u{";
    append_hex(out, cp);
    out += '}';
  } else {
    out.append(encoded);
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  return quote_bytes(text, '"');
}

std::string quote_bytes(std::string_view text, char mark) {
  std::string out(1, mark);
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp = 0;
    const std::size_t length = decode_at(text, i, cp);
    if (length == 0) {
      out += "\\x{";
      append_hex(out, static_cast<unsigned char>(text[i]));
      out += '}';
      ++i;
      continue;
    }
    append_escaped(out, cp, text.substr(i, length), mark);
    i += length;
  }
  out += mark;
  return out;
}

std::string quote_code_points(const char32_t* code_points, std::size_t count, char mark) {
  std::string out(1, mark);
  std::string encoded;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t cp = code_points[i];
    if (!is_scalar_value(cp)) {
      out += "\\u{";
      append_hex(out, cp);
      out += '}';
      continue;
    }
    encoded.clear();
    append_utf8(encoded, cp);
    append_escaped(out, cp, encoded, mark);
  }
  out += mark;
  return out;
}

}  // namespace runner
