// The environment block of a new Windows process. Included by Windows
// implementation files (and their tests) only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// The block that CreateProcessW takes: `inherited` ("NAME=VALUE" entries,
// as GetEnvironmentStringsW lists them) with the `on_top` variables set
// over them in order, a later one winning and names that differ in case
// only being one variable; each entry NUL-ended, sorted by name without
// regard to case as CreateProcess asks, and one more NUL at the end.
std::wstring environment_block(std::vector<std::wstring> inherited,
                               const std::vector<std::pair<std::string, std::string>>& on_top);

}  // namespace platform
