#include "platform/terminfo.hpp"

#include <curses.h>
#include <term.h>

namespace platform::terminfo {
namespace {

constexpr int kStandardOutput = 1;  // the descriptor of standard output

std::optional<std::string> string_capability(const char* name) {
  const char* value = tigetstr(name);
  // The database marks an absent capability with a null pointer and a
  // cancelled one with the address -1.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1))
    return std::nullopt;
  return std::string(value);
}

}  // namespace

bool available() {
  return true;
}

std::optional<Capabilities> read_description(const std::string& term) {
  if (term.empty())
    return std::nullopt;
  int status = 0;
  // Passing a status pointer keeps the database from printing its own
  // complaint and ending the process when the name is unknown.
  if (setupterm(term.c_str(), kStandardOutput, &status) != OK)
    return std::nullopt;
  Capabilities caps;
  caps.colors = tigetnum("colors");
  caps.setaf = string_capability("setaf");
  caps.setab = string_capability("setab");
  caps.sgr0 = string_capability("sgr0");
  caps.sgr = string_capability("sgr");
  caps.op = string_capability("op");
  // Everything needed is copied; expansion works without a current terminal.
  del_curterm(cur_term);
  return caps;
}

std::optional<std::string> expand(const std::string& capability, int parameter) {
  const char* expanded = tiparm(capability.c_str(), parameter, 0, 0, 0, 0, 0, 0, 0, 0);
  if (expanded == nullptr)
    return std::nullopt;
  return std::string(expanded);
}

}  // namespace platform::terminfo
