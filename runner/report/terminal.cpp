/*
 * Chooses and drives the terminal that colors report words. A terminal description is preferred:
 * CapabilityTerminal expands its strings into escape sequences that travel in the same stream as
 * the text. Otherwise ConsoleAttributeTerminal changes the console's attributes by separate calls,
 * and so must flush the text before each change. With neither there is no terminal, and
 * ReportStream writes plain words.
 */
#include "runner/report/terminal.hpp"

#include <utility>

#include "platform/terminfo.hpp"
#include "runner/report/capability_expansion.hpp"
#include "runner/report/report_stream.hpp"

namespace runner {
namespace {

// Besides a number, terminfo padding may carry the flags "*" and "/".
bool is_padding_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '*' || c == '/';
}

// Drops padding specifications ("$<5>", "$<2.5*/>"): they ask a terminal
// driver for delays and are not meant to reach the terminal.
std::string strip_padding(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // compare() stops at the end of the text, so a "$" in last place does not match and is copied.
    if (text.compare(i, 2, "$<") == 0) {
      std::size_t j = i + 2;
      while (j < text.size() && is_padding_char(text[j]))
        ++j;
      // A specification is dropped when it is closed and not empty: in "a$<5>b", i goes from 1 to
      // 5 and the result is "ab". "$<>" and an unclosed "$<5" are copied as ordinary text.
      if (j < text.size() && text[j] == '>' && j > i + 2) {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

unsigned TerminalDescription::color_count() const {
  // A negative number converted to unsigned would become huge and let any color through. A count
  // above 0 also promises that setaf is present, which set_foreground relies on.
  if (!setaf || !setab || colors < 0)
    return 0;
  return static_cast<unsigned>(colors);
}

TerminalDescription mintty_description() {
  TerminalDescription d;
  d.colors = 8;
  d.sgr0 = "\x1b[0m";
  // "%p1" pushes the parameter and "%d" prints it, so color 2 gives the escape character followed
  // by "[32m".
  d.setaf = "\x1b[3%p1%dm";
  d.setab = "\x1b[4%p1%dm";
  // "bold" (escape, "[1m") is part of the description too; coloring never uses it.
  return d;
}

std::optional<TerminalDescription> lookup_terminal_description(const std::string& term) {
  std::optional<platform::terminfo::Capabilities> found =
      platform::terminfo::read_description(term);
  if (!found)
    return std::nullopt;
  return TerminalDescription{std::move(*found)};
}

std::optional<TerminalDescription> terminal_description_for(const char* term, const char* msyscon) {
  if (term == nullptr)
    return std::nullopt;
  if (auto found = lookup_terminal_description(term))
    return found;
  if (msyscon != nullptr && std::string_view(msyscon) == "mintty.exe")
    return mintty_description();
  return std::nullopt;
}

std::string expand_capability(const std::string& capability, int parameter) {
  // Without the system's expansion, the simple forms are expanded here.
  std::optional<std::string> expanded =
      platform::terminfo::available() ? platform::terminfo::expand(capability, parameter)
                                      : terminfo::expand_simple_capability(capability, parameter);
  // A capability that could not be expanded is used as it stands. Padding is removed last, so it
  // goes whichever way the text was obtained.
  return strip_padding(expanded ? *expanded : capability);
}

// The count is taken from the member, since the parameter has been moved from by then. This needs
// description_ to stay declared before color_count_.
CapabilityTerminal::CapabilityTerminal(std::FILE* out, TerminalDescription description)
    : out_(out), description_(std::move(description)), color_count_(description_.color_count()) {}

IoStatus CapabilityTerminal::write(std::string_view bytes) {
  return write_all(out_, bytes);
}

IoStatus CapabilityTerminal::flush() {
  return flush_stream(out_);
}

IoStatus CapabilityTerminal::set_foreground(unsigned color) {
  // A bright color that the terminal cannot show falls back to its normal form.
  if (color >= color_count_ && color >= 8 && color <= 15)
    color -= 8;
  // With 8 colors, 10 has become 2 by now and is written; with a count of 0 nothing is. This check
  // also guards the dereference of setaf below.
  if (color >= color_count_)
    return {};
  return write_all(out_, expand_capability(*description_.setaf, static_cast<int>(color)));
}

IoStatus CapabilityTerminal::reset_color() {
  // The first of these that the description has is written and the rest are skipped. The parameter
  // 0 matters to sgr, where it asks for no attributes.
  for (const std::optional<std::string>* cap :
       {&description_.sgr0, &description_.sgr, &description_.op}) {
    if (*cap)
      return write_all(out_, expand_capability(**cap, 0));
  }
  return {};
}

// The member initializers depend on the declaration order: console_ takes over the console,
// defaults_ is read through it, and current_ copies defaults_. `console` must not be null, which
// choose_terminal checks. The colors found here are the ones reset_color brings back.
ConsoleAttributeTerminal::ConsoleAttributeTerminal(
    std::FILE* out, std::unique_ptr<platform::ConsoleTextAttributes> console)
    : out_(out),
      console_(std::move(console)),
      defaults_(platform::colors_from_attributes(console_->read())),
      current_(defaults_) {}

IoStatus ConsoleAttributeTerminal::write(std::string_view bytes) {
  return write_all(out_, bytes);
}

IoStatus ConsoleAttributeTerminal::flush() {
  return flush_stream(out_);
}

IoStatus ConsoleAttributeTerminal::set_foreground(unsigned color) {
  // Text still in the buffer was written before the change and must keep
  // the color it was written in.
  if (IoStatus error = flush())
    return error;
  // The background stays as it was in current_.
  current_.foreground = color;
  return apply_current();
}

IoStatus ConsoleAttributeTerminal::reset_color() {
  // The colored word must leave the buffer before the default colors return, or it would appear in
  // them.
  if (IoStatus error = flush())
    return error;
  current_ = defaults_;
  return apply_current();
}

IoStatus ConsoleAttributeTerminal::apply_current() {
  return console_->apply(platform::attributes_for(current_));
}

std::unique_ptr<ReportTerminal> choose_terminal(
    std::FILE* out, const char* term, const char* msyscon,
    std::unique_ptr<platform::ConsoleTextAttributes> console) {
  // A description wins even when a console was passed in, and that console is then released
  // unused.
  if (auto description = terminal_description_for(term, msyscon))
    return std::make_unique<CapabilityTerminal>(out, std::move(*description));
  if (console)
    return std::make_unique<ConsoleAttributeTerminal>(out, std::move(console));
  return nullptr;
}

std::unique_ptr<ReportTerminal> open_stdout_terminal(const Settings& settings) {
  const std::optional<std::string> term = settings.raw(kTermSetting);
  const std::optional<std::string> msyscon = settings.raw(kMsysconSetting);
  // An unset setting is passed as null, not as an empty string. The pointers stay valid because
  // `term` and `msyscon` outlive the call.
  return choose_terminal(stdout, term ? term->c_str() : nullptr,
                         msyscon ? msyscon->c_str() : nullptr,
                         platform::open_stdout_console_attributes());
}

}  // namespace runner
