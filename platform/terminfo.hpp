// The system's terminal capability database, kept behind plain functions so
// that its many macros stay out of every other source file. Systems without
// one (Windows) find no description and expand nothing.
#pragma once

#include <optional>
#include <string>

namespace platform::terminfo {

// The capabilities of a terminal description that coloring uses.
struct Capabilities {
  int colors = -1;  // the "colors" number; negative when absent
  std::optional<std::string> setaf;
  std::optional<std::string> setab;
  std::optional<std::string> sgr0;
  std::optional<std::string> sgr;
  std::optional<std::string> op;
};

// Whether the system has a database (and its expansion of capabilities).
bool available();

// The named description, or none when the database does not have it. The
// database keeps process-wide state: main thread only.
std::optional<Capabilities> read_description(const std::string& term);

// The capability expanded with the given parameter as its first one (and 0
// for any further ones); none when the string cannot be expanded.
std::optional<std::string> expand(const std::string& capability, int parameter);

}  // namespace platform::terminfo
