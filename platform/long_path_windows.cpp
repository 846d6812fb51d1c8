#include <windows.h>

#include "platform/long_path_windows.hpp"

namespace platform {

std::wstring extended_path(const std::filesystem::path& path) {
  const std::wstring given = path.wstring();
  if (given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\"))
    return given;
  // The marked form skips the system's own clean-up of a path, so the path
  // gets it first.
  std::wstring full(given.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0)
      return given;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\"))
    return full;  // a device, such as NUL or CON
  if (full.starts_with(L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
    return L"\\\\?\\" + full;
  return full;
}

}  // namespace platform
