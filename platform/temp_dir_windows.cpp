#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <string>
#include <system_error>

#include "platform/os_error_windows.hpp"
#include "platform/temp_dir.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

// Random characters that nobody can predict, so that no other user can
// take the name first.
OsResult<std::wstring> random_suffix() {
  unsigned char bytes[12];
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status))
    return os_error_from_windows(ERROR_GEN_FAILURE);
  static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring suffix;
  for (const unsigned char b : bytes)
    suffix += kAlphabet[b % 36];
  return suffix;
}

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
  for (int attempt = 0;; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix)
      return suffix.error();
    const std::wstring path = base.value() + to_wide(prefix) + suffix.value();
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
