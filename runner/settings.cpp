#include "runner/settings.hpp"

#include "platform/environment.hpp"
#include "platform/utf8.hpp"

namespace runner {

std::optional<std::string> process_setting(const char* name) {
  return platform::environment_variable(name);
}

std::optional<std::string> text_setting(const SettingLookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  if (value && !platform::is_valid_utf8(*value))
    return std::nullopt;
  return value;
}

}  // namespace runner
