/*
 * All three functions ignore their arguments and give a fixed answer, false or nullopt.
 */
#include "platform/terminfo.hpp"

namespace platform::terminfo {

bool available() {
  return false;
}

std::optional<Capabilities> read_description(const std::string&) {
  return std::nullopt;
}

std::optional<std::string> expand(const std::string&, int) {
  return std::nullopt;
}

}  // namespace platform::terminfo
