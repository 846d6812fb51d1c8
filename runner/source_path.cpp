/*
 * Swaps '/' for the platform's preferred separator in a copy; where that is '/' too, the text is
 * unchanged.
 */
#include "runner/source_path.hpp"

#include <algorithm>
#include <filesystem>

namespace runner {

std::string with_native_separators(std::string_view path) {
  std::string text(path);
  constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::replace(text.begin(), text.end(), '/', kSeparator);
  return text;
}

}  // namespace runner
