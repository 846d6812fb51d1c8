/*
 * Renders text between quote marks by appending to one string from left to right. UTF-8 bytes and
 * UTF-32 code points have separate loops, but both pass their valid characters to append_escaped,
 * so a character looks the same from either source. What cannot be a character is written in hex
 * by the loops themselves.
 */
#include "runner/quoting.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.hpp"

namespace runner {
namespace {

void append_hex(std::string& out, std::uint32_t value) {
  // A 32-bit value has at most eight hex digits, so the buffer also holds the terminator and n is
  // the full length.
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(value));
  out.append(digits, static_cast<std::size_t>(n));
}

// Beyond the control characters this covers the soft hyphen, zero-width and direction marks, line
// and paragraph separators and the byte order mark, which would otherwise vanish or reorder the
// line around them.
bool is_non_printable(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

bool is_scalar_value(std::uint32_t cp) {
  return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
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
  // Only the mark in use is escaped; the other kind of quote falls through and is copied
  // unchanged.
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
  return quote_brace_escaped(text, '"');
}

std::string quote_brace_escaped(std::string_view text, char mark) {
  std::string out(1, mark);
  for (std::size_t i = 0; i < text.size();) {
    const platform::Utf8Char c = platform::read_utf8_char(text, i);
    if (!c.valid) {
      out += "\\x{";
      append_hex(out, static_cast<unsigned char>(text[i]));
      out += '}';
      // Only one byte is skipped, so a valid character directly after a bad byte is still read:
      // the bytes 61 FF 62 become a\x{ff}b between the marks.
      ++i;
      continue;
    }
    append_escaped(out, c.code_point, text.substr(i, c.length), mark);
    i += c.length;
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
    platform::append_utf8(encoded, cp);
    append_escaped(out, cp, encoded, mark);
  }
  out += mark;
  return out;
}

}  // namespace runner
