#include <windows.h>

#include <string>

#include "platform/directories.hpp"
#include "platform/long_path_windows.hpp"
#include "platform/os_error_windows.hpp"

namespace platform {
namespace {

bool is_directory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// `path` is extended ("\\?\C:\..."), so no part of it is shortened or
// reinterpreted, and its length is bounded by the system, not MAX_PATH.
OsResult<void> create_extended(const std::wstring& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr))
    return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
    // A drive's root reports access denied; a directory is what is wanted.
    if (is_directory(path))
      return {};
    return os_error_from_windows(error);
  }
  if (error != ERROR_PATH_NOT_FOUND)
    return os_error_from_windows(error);
  const std::size_t separator = path.find_last_of(L'\\');
  // "\\?\C:" or "\\?\UNC\server\share" above: no parent left to make.
  if (separator == std::wstring::npos || separator < 7)
    return os_error_from_windows(error);
  if (auto parent = create_extended(path.substr(0, separator)); !parent)
    return parent;
  if (::CreateDirectoryW(path.c_str(), nullptr) || is_directory(path))
    return {};
  return last_os_error();
}

// The extended form without a trailing separator, which CreateDirectoryW
// does not take.
std::wstring directory_path(const std::filesystem::path& path) {
  std::wstring extended = extended_path(path);
  while (extended.size() > 7 && extended.back() == L'\\')
    extended.pop_back();
  return extended;
}

}  // namespace

OsResult<void> create_directories(const std::filesystem::path& path) {
  return create_extended(directory_path(path));
}

OsResult<void> create_directory(const std::filesystem::path& path) {
  const std::wstring extended = directory_path(path);
  if (::CreateDirectoryW(extended.c_str(), nullptr))
    return {};
  const DWORD error = ::GetLastError();
  if ((error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) && is_directory(extended))
    return {};
  return os_error_from_windows(error);
}

OsResult<bool> path_exists(const std::filesystem::path& path) {
  if (::GetFileAttributesW(extended_path(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return false;
  return os_error_from_windows(error);
}

}  // namespace platform
