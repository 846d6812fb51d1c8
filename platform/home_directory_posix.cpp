/*
 * Looks up HOME in the environment, treating an empty value like an unset one; the path is not
 * checked.
 */
#include <cstdlib>

#include "platform/home_directory.hpp"

namespace platform {

std::optional<std::filesystem::path> home_directory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return std::nullopt;
  return std::filesystem::path(home);
}

std::string_view home_directory_settings() {
  return "HOME";
}

}  // namespace platform
