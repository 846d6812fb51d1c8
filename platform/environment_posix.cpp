/*
 * Wraps the C environment calls, copying each view into a std::string first because those calls
 * need a closing NUL.
 */
#include <stdlib.h>

#include <string>

#include "platform/environment.hpp"

namespace platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  if (value == nullptr)
    return std::nullopt;
  // Copied because a later setenv or unsetenv may invalidate getenv's pointer. A variable set to
  // nothing gives an empty string, not none.
  return std::string(value);
}

void set_environment_variable(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_environment_variable(std::string_view name) {
  ::unsetenv(std::string(name).c_str());
}

std::vector<std::string> process_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace platform
