// Standard output as a console: whether it is an interactive terminal, and
// the text attributes of a console that colors by attributes rather than
// by escape sequences.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>

namespace platform {

// True when standard output is an interactive terminal (a console, or the
// pseudo-terminal of a terminal emulator).
bool stdout_is_terminal();

// The text attributes of the console behind standard output.
class ConsoleTextAttributes {
 public:
  virtual ~ConsoleTextAttributes() = default;
  // The attributes in force now, or none when they cannot be read.
  virtual std::optional<std::uint16_t> read() = 0;
  // Makes `attributes` the attributes of text written from now on.
  virtual std::error_code apply(std::uint16_t attributes) = 0;
};

// The attribute console of standard output; none where the platform has no
// such console (always none on POSIX systems, whose terminals take escape
// sequences).
std::unique_ptr<ConsoleTextAttributes> open_stdout_console_attributes();

}  // namespace platform
