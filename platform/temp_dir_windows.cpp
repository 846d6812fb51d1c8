#include <windows.h>

#include <string>
#include <system_error>

#include "platform/os_error_windows.hpp"
#include "platform/random_windows.hpp"
#include "platform/temp_dir.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

OsResult<std::wstring> temporary_directory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1)
    return last_os_error();
  return std::wstring(buffer, length);
}

}  // namespace

OsResult<TempDir> TempDir::create(std::string_view prefix) {
  auto base = temporary_directory();
  if (!base)
    return base.error();
  return create_in(std::filesystem::path(base.value()), prefix);
}

OsResult<TempDir> TempDir::create_in(const std::filesystem::path& base, std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    // Unpredictable, so that no other user can take the name first.
    auto suffix = random_name_characters(12);
    if (!suffix)
      return suffix.error();
    const std::wstring path = (base / (to_wide(prefix) + to_wide(suffix.value()))).wstring();
    // Fails rather than reuse a directory that exists already. The new
    // directory takes the permissions of the user's temporary directory,
    // which is private to its owner.
    if (::CreateDirectoryW(path.c_str(), nullptr))
      return TempDir(std::filesystem::path(path));
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
      return last_os_error();
  }
}

}  // namespace platform
