// Paths as UTF-8 text and back. Outside the platform layer paths travel as
// UTF-8; Windows keeps them as UTF-16, and a narrow string given to
// std::filesystem::path there is not read as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// `path` as UTF-8 in the form that the system's file API takes at any
// length, for a library that hands a path on to it (SQLite): on Windows
// the absolute "\\?\" form (platform/long_path_windows.hpp), elsewhere the
// path as it is.
std::string long_path_utf8(const std::filesystem::path& path);

}  // namespace platform
