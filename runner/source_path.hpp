// Source paths as the build records them ("tests/stream_hook_race.cpp",
// relative to the project root), written with the platform's own path
// separator wherever users see them: a backslash on Windows.
#pragma once

#include <string>
#include <string_view>

namespace runner {

std::string with_native_separators(std::string_view path);

}  // namespace runner
