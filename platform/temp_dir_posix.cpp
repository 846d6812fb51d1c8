#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/temp_dir.hpp"

namespace platform {

OsResult<TempDir> TempDir::create(std::string_view prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec)
    return os_error(ec);
  return create_in(base, prefix);
}

OsResult<TempDir> TempDir::create_in(const std::filesystem::path& base, std::string_view prefix) {
  std::string pattern = (base / std::string(prefix)).string() + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp picks a random name, fails rather than reuse an existing one,
  // and makes the directory readable by its owner only.
  if (::mkdtemp(buffer.data()) == nullptr)
    return os_error_from_errno(errno);
  return TempDir(std::filesystem::path(buffer.data()));
}

void TempDir::remove_tree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace platform
