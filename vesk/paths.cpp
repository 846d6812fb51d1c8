/*
 * Works out the base directories from the environment and the home directory, and returns an error
 * naming the settings looked at when they give none.
 */
#include "vesk/paths.hpp"

#include "platform/environment.hpp"
#include "platform/home_directory.hpp"
#include "platform/path_text.hpp"

namespace vesk {

Result<std::filesystem::path> user_home() {
  if (auto home = platform::home_directory())
    return *home;
  return Error{"no home directory (" + std::string(platform::home_directory_settings()) +
               " unset or empty), so the agent host's .claude directory cannot be found"};
}

Result<StatePaths> state_paths() {
  auto zaf = platform::environment_variable("ZAF_HOME");
  // An empty value must not become the root: "vesk.db" would then be relative to the current
  // directory.
  if (zaf && !zaf->empty())
    return StatePaths{platform::path_from_utf8(*zaf)};
  if (auto home = platform::home_directory())
    return StatePaths{*home / ".zaf"};
  return Error{"neither ZAF_HOME nor a home directory (" +
               std::string(platform::home_directory_settings()) +
               ") is set, so there is no place for vesk's state"};
}

}  // namespace vesk
