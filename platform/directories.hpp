// Directories by path, at any length the system allows.
#pragma once

#include <filesystem>

#include "platform/os_error.hpp"

namespace platform {

// Creates the directory and any missing parent; a directory already there
// is no error, a file in its place is.
OsResult<void> create_directories(const std::filesystem::path& path);

// Creates the directory, but never a missing parent (a parent that has gone
// stays gone); a directory already there is no error, a file in its place is.
OsResult<void> create_directory(const std::filesystem::path& path);

// Whether anything (a file or a directory) is at `path`. Only "no such file
// or directory" is a no: any other trouble looking (a directory that may not
// be searched, a file where a directory should be) is an error.
OsResult<bool> path_exists(const std::filesystem::path& path);

}  // namespace platform
