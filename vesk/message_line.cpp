/*
 * Builds the printed line by escaping channel, sender and body one by one and adding the only raw
 * line feed last.
 */
#include "vesk/message_line.hpp"

namespace vesk {

std::string escape_field(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Byte 0x1b becomes \x1b, one digit per half. Bytes from 0x80 up pass unchanged, which
        // keeps UTF-8 text intact; c is unsigned so that they do not compare as negative.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string message_line(const Message& message) {
  std::string line = "[";
  line += escape_field(message.channel);
  line += "] ";
  line += escape_field(message.sender);
  line += ": ";
  line += escape_field(message.body);
  line += '\n';
  return line;
}

}  // namespace vesk
