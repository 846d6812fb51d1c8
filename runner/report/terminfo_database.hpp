// The system's terminal capability database, kept behind plain functions so
// that its many macros stay out of every other source file.
#pragma once

#include <optional>
#include <string>

#include "runner/report/terminal.hpp"

namespace runner::terminfo {

// The named description, or none when the database does not have it. The
// database keeps process-wide state: main thread only.
std::optional<TerminalDescription> read_description(const std::string& term);

// The capability expanded with the given parameter as its first one (and 0
// for any further ones); none when the string cannot be expanded.
std::optional<std::string> expand(const std::string& capability, int parameter);

}  // namespace runner::terminfo
