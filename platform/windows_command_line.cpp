/*
 * Writes and reads Windows command lines as plain text. The writer quotes an argument only where
 * the reader would otherwise split or change it, and the reader undoes that in one pass over the
 * line. The program comes first and has simpler rules than the arguments, so both directions treat
 * it separately.
 */
#include "platform/windows_command_line.hpp"

namespace platform {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quotation mark; there they must
    // double, and the mark itself needs one more.
    if (c == '"')
      quoted.append(backslashes * 2 + 1, '\\');
    else
      quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quotation mark.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const std::string& argument : args) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> arguments;
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 0;
  if (line.empty())
    return arguments;
  std::string program;
  if (line[0] == '"') {
    const std::size_t end = line.find('"', 1);
    program = line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    i = end == std::string_view::npos ? line.size() : end + 1;
  }
  // Also continues after a closing quotation mark, so "a"b gives the program ab. A line that
  // starts with a blank gives an empty program.
  while (i < line.size() && !is_blank(line[i]))
    program += line[i++];
  arguments.push_back(std::move(program));
  for (;;) {
    while (i < line.size() && is_blank(line[i]))
      ++i;
    if (i >= line.size())
      return arguments;
    std::string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        // Three backslashes and a mark give one backslash and a literal mark. Two give one
        // backslash and leave the mark for the next pass, where it opens or closes a quoted part.
        if (i < line.size() && line[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes, "a""b" gives a"b and stays quoted. Outside, "" just opens and closes,
        // which yields an empty argument.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += line[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace platform
