// A terminal on the report's output that can color single words: either a
// terminal known to the capability database (colors by escape sequences) or
// an attribute console (colors by text attributes).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/console_attributes.hpp"
#include "platform/terminfo.hpp"
#include "runner/records.hpp"
#include "runner/settings.hpp"

namespace runner {

// Color numbers of the common 8-color numbering; 8 to 15 are the bright
// forms of 0 to 7.
namespace color {
inline constexpr unsigned kBlack = 0;
inline constexpr unsigned kRed = 1;
inline constexpr unsigned kGreen = 2;
inline constexpr unsigned kYellow = 3;
inline constexpr unsigned kBlue = 4;
inline constexpr unsigned kMagenta = 5;
inline constexpr unsigned kCyan = 6;
inline constexpr unsigned kWhite = 7;
}  // namespace color

class ReportTerminal {
 public:
  virtual ~ReportTerminal() = default;
  virtual IoStatus write(std::string_view bytes) = 0;
  virtual IoStatus flush() = 0;
  virtual IoStatus set_foreground(unsigned color) = 0;
  virtual IoStatus reset_color() = 0;
};

// The capabilities of a terminal description that coloring uses.
struct TerminalDescription : platform::terminfo::Capabilities {
  // The "colors" number when the description can set both foreground and
  // background, else 0.
  unsigned color_count() const;
};

// The description used for the mintty console when the database has none.
TerminalDescription mintty_description();

// Looks `term` up in the terminal capability database. Uses the database's
// process-wide state: call it from the main thread only.
std::optional<TerminalDescription> lookup_terminal_description(const std::string& term);

// The description for the values of TERM and MSYSCON (null when unset):
// none without TERM; the database's description of TERM; else the mintty
// description when MSYSCON is "mintty.exe"; else none.
std::optional<TerminalDescription> terminal_description_for(const char* term, const char* msyscon);

// Expands a capability string with one number parameter (0 for strings
// without parameters) and drops padding specifications.
std::string expand_capability(const std::string& capability, int parameter);

// Writes escape sequences from a description to `out`.
class CapabilityTerminal : public ReportTerminal {
 public:
  CapabilityTerminal(std::FILE* out, TerminalDescription description);
  IoStatus write(std::string_view bytes) override;
  IoStatus flush() override;
  IoStatus set_foreground(unsigned color) override;
  IoStatus reset_color() override;

 private:
  std::FILE* out_;
  TerminalDescription description_;
  unsigned color_count_;
};

// Colors `out` through the text attributes of the console behind it.
class ConsoleAttributeTerminal : public ReportTerminal {
 public:
  ConsoleAttributeTerminal(std::FILE* out,
                           std::unique_ptr<platform::ConsoleTextAttributes> console);
  IoStatus write(std::string_view bytes) override;
  IoStatus flush() override;
  IoStatus set_foreground(unsigned color) override;
  IoStatus reset_color() override;

 private:
  IoStatus apply_current();

  std::FILE* out_;
  std::unique_ptr<platform::ConsoleTextAttributes> console_;
  platform::ConsoleColors defaults_;
  platform::ConsoleColors current_;
};

// The terminal a report writes to `out` through: the capability terminal
// for the description that TERM and MSYSCON (null when unset) give, else
// the attribute console `console` when the platform has one, else none.
std::unique_ptr<ReportTerminal> choose_terminal(
    std::FILE* out, const char* term, const char* msyscon,
    std::unique_ptr<platform::ConsoleTextAttributes> console);

// The terminal on standard output, chosen as above from the settings.
std::unique_ptr<ReportTerminal> open_stdout_terminal(const Settings& settings);

}  // namespace runner
