// Windows has no terminal capability database: every lookup finds nothing,
// and only the built-in description of the mintty console is ever expanded.
#include "runner/report/capability_expansion.hpp"
#include "runner/report/terminfo_database.hpp"

namespace runner::terminfo {

std::optional<TerminalDescription> read_description(const std::string&) {
  return std::nullopt;
}

std::optional<std::string> expand(const std::string& capability, int parameter) {
  return expand_simple_capability(capability, parameter);
}

}  // namespace runner::terminfo
