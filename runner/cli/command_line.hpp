// The command-line parser with its surroundings as parameters: where the
// environment settings come from and where help and warnings go. Nothing
// here ends the process; parse_command_line wraps it for the real process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/internal_error.hpp"
#include "runner/run_options.hpp"
#include "runner/settings.hpp"

namespace runner {

struct HelpShown {};
struct CommandLineError {
  std::string message;  // what follows "error: "
};

// The options; or help was shown; or the user's mistake on the command
// line; or a problem that is not the user's command-line mistake but stops
// the runner all the same (a bad environment setting, an argument that is
// not valid UTF-8).
using ParseOutcome = std::variant<RunnerOptions, HelpShown, CommandLineError, InternalError>;

struct ParseContext {
  SettingLookup lookup;
  std::function<void(std::string_view)> show_help;  // receives the whole help text
  std::function<void(std::string_view)> warn;       // receives warning text, no line break added
};

ParseOutcome parse_arguments(const std::vector<std::string>& arguments,
                             const ParseContext& context);

// parse_arguments for the real process: help on standard output, warnings
// on standard error, the settings from the record read at the entry.
ParseOutcome parse_command_line(const std::vector<std::string>& arguments,
                                const Settings& settings);

// The bytes in double quotes: printable ASCII and valid UTF-8 sequences as
// they are, '"' and '\\' with a backslash, every other byte as \xHH.
std::string quote_hex_escaped(std::string_view bytes);

}  // namespace runner
