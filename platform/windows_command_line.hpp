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

// The arguments of a command line (UTF-8), the program first, read by the
// Microsoft C runtime's rules, so that what windows_command_line wrote
// comes back unchanged. The program runs to the first blank or tab, or
// between quotation marks, and backslashes in it are plain characters.
// The other arguments are separated by blanks and tabs; a quotation mark
// starts or ends a quoted part (where blanks belong to the argument, and
// two quotation marks stand for one); 2n backslashes before a quotation
// mark give n backslashes, 2n+1 give n and a quotation mark of the text;
// other backslashes are plain characters.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace platform
