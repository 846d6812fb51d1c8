// Paths for the Windows API at any length. Included by Windows
// implementation files only.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// `path` in the form that the file API takes beyond MAX_PATH (260): made
// absolute with "." and ".." resolved and "/" turned into "\", then marked
// "\\?\" ("\\?\UNC\" for a share), which tells the system to take the path
// as it is. A program's manifest can lift the limit too, but the system
// honours it only where long paths are turned on for the whole machine;
// this form works everywhere. Device paths and paths already marked come
// back unchanged, as does a path the system cannot make absolute (the call
// that uses it then reports why).
std::wstring extended_path(const std::filesystem::path& path);

}  // namespace platform
