#include "vesk/paths.hpp"

#include <cstdlib>

namespace vesk {
namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> user_home() {
  if (const char* home = non_empty_env("HOME"))
    return std::filesystem::path(home);
  return Error{"HOME is not set, so the agent host's .claude directory cannot be found"};
}

Result<StatePaths> state_paths() {
  if (const char* zaf = non_empty_env("ZAF_HOME"))
    return StatePaths{zaf};
  if (const char* home = non_empty_env("HOME"))
    return StatePaths{std::filesystem::path(home) / ".zaf"};
  return Error{"neither ZAF_HOME nor HOME is set, so there is no place for vesk's state"};
}

}  // namespace vesk
