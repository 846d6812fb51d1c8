/*
 * Extends the path before converting it, so the UTF-8 result carries the prefix.
 */
#include "platform/long_path_windows.hpp"
#include "platform/path_text.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {

std::string long_path_utf8(const std::filesystem::path& path) {
  return from_wide(extended_path(path));
}

}  // namespace platform
