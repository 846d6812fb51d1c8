/*
 * Both directions walk the input one character at a time, reading UTF-8 through read_utf8_char and
 * splitting or joining surrogate pairs here.
 */
#include "platform/utf16_windows.hpp"

#include <cstdint>

#include "platform/utf8.hpp"

namespace platform {
namespace {

void append_utf16(std::wstring& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<wchar_t>(cp);
    return;
  }
  // The 20 bits left are split into two tens: U+1F600 leaves 0xF600, which gives 0xD83D and
  // 0xDE00.
  cp -= 0x10000;
  out += static_cast<wchar_t>(0xD800 + (cp >> 10));
  out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Char c = read_utf8_char(utf8, i, Surrogates::Accept);
    append_utf16(out, c.code_point);
    i += c.length;
  }
  return out;
}

std::string from_wide(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(utf16[i]);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < utf16.size()) {
      const char32_t next = static_cast<char16_t>(utf16[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low half, which the loop's own step would otherwise read again as a lone
        // surrogate.
        ++i;
        continue;
      }
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace platform
