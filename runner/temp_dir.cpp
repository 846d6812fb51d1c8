// The base directory of temporary directories, set once at the entry.
#include "runner/temp_dir.hpp"

#include <string>

#include "platform/path_text.hpp"

namespace runner {
namespace {

// Written by the entry before any worker starts, only read after that.
std::optional<std::filesystem::path>& base() {
  static std::optional<std::filesystem::path> path;
  return path;
}

}  // namespace

void apply_temp_dir_setting(const Settings& settings) {
  const std::optional<std::string> text = text_setting(settings, kTestTmpdirSetting);
  if (text && !text->empty())
    base() = platform::path_from_utf8(*text);
  else
    base().reset();
}

const std::optional<std::filesystem::path>& temp_dir_base() {
  return base();
}

platform::OsResult<platform::TempDir> make_temp_dir(std::string_view prefix) {
  if (const auto& dir = base())
    return platform::TempDir::create_in(*dir, prefix);
  return platform::TempDir::create(prefix);
}

}  // namespace runner
