// The command line of a Windows child: Windows hands a program one string,
// and the program's C runtime splits it into arguments. Quoting each
// argument by the Microsoft C runtime's rules makes the child see exactly
// the arguments given. Plain text work, built on every system so that its
// tests run everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// `argument` as the C runtime reads it back: unchanged when it has no
// blank, tab, line feed, vertical tab or quotation mark and is not empty;
// otherwise between quotation marks, with each quotation mark preceded by a
// backslash and the backslashes before a quotation mark (or before the
// closing one) doubled.
std::string quote_windows_argument(std::string_view argument);

// The whole command line: the program between quotation marks (a program
// path holds none), then each argument quoted, separated by blanks.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace platform
