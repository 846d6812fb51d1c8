// Temporary directories of the runner and of tests: in the directory the
// temporary-directory setting names (a build system's scratch space, which
// it cleans), else in the system's.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/os_error.hpp"
#include "platform/temp_dir.hpp"
#include "runner/settings.hpp"

namespace runner {

// Takes the base directory from the setting; applied once by the process
// entry, before any test runs.
void apply_temp_dir_setting(const Settings& settings);
// The base directory in force: none means the system's.
const std::optional<std::filesystem::path>& temp_dir_base();

// A new private directory, `prefix` and random characters, in the base
// directory in force; removed with its content when released.
platform::OsResult<platform::TempDir> make_temp_dir(std::string_view prefix);

}  // namespace runner
