// The user's home directory as the environment gives it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// HOME when it is set and not empty; on Windows, where HOME is usually
// unset, USERPROFILE next. None when there is no such setting.
std::optional<std::filesystem::path> home_directory();

// The settings home_directory() reads, for messages: "HOME" on POSIX
// systems, "HOME and USERPROFILE" on Windows.
std::string_view home_directory_settings();

}  // namespace platform
