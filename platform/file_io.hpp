// Whole-file reads and writes with the system's error on failure.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace platform {

// Creates the file or replaces its content with `bytes`.
OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes);
// Creates the file when it is missing; an existing file keeps its content.
OsResult<void> touch_file(const std::filesystem::path& path);
// The file's whole content as bytes.
OsResult<std::string> read_file(const std::filesystem::path& path);
// std::fopen for a path in the system's own form (wide on Windows).
std::FILE* open_c_stream(const std::filesystem::path& path, const char* mode);

}  // namespace platform
