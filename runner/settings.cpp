#include "runner/settings.hpp"

#include <cstdlib>

#include "platform/utf8.hpp"

namespace runner {

std::optional<std::string> process_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

std::optional<std::string> text_setting(const SettingLookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  if (value && !platform::is_valid_utf8(*value))
    return std::nullopt;
  return value;
}

}  // namespace runner
