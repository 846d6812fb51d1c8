// Directories by path, at any length the system allows.
#pragma once

#include <filesystem>

#include "platform/os_error.hpp"

namespace platform {

// Creates the directory and any missing parent; a directory already there
// is no error, a file in its place is.
OsResult<void> create_directories(const std::filesystem::path& path);

// Whether anything (a file or a directory) is at `path`.
OsResult<bool> path_exists(const std::filesystem::path& path);

}  // namespace platform
