// The process's environment variables and arguments as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The value of an environment variable; none when it is not set. Where the
// system keeps the environment as UTF-16 (Windows), the value is converted
// to UTF-8, and a value that is not valid text there comes out as bytes that
// are not valid UTF-8, so a caller can tell a bad value from an absent one.
std::optional<std::string> environment_variable(std::string_view name);

// Sets or replaces a variable of this process's environment, which children
// started afterwards inherit.
void set_environment_variable(std::string_view name, std::string_view value);
// Removes a variable from this process's environment.
void unset_environment_variable(std::string_view name);

// The process's arguments, the program first, as UTF-8. `argc` and `argv`
// are main's; on Windows they are in the ANSI code page and the system's
// UTF-16 command line is read instead.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace platform
