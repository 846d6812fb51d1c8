/*
 * Forwards to path_to_utf8 and adds no prefix of its own.
 */
#include "platform/path_text.hpp"

namespace platform {

std::string long_path_utf8(const std::filesystem::path& path) {
  return path_to_utf8(path);
}

}  // namespace platform
