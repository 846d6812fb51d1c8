// Paths and UTF-8 text. Outside the platform layer text is UTF-8, but a
// path made from a narrow string reads it in the system's code page on
// Windows, and a path's string() writes that code page: these two keep to
// UTF-8 on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace platform
