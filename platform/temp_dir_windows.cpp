#include <windows.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/long_path_windows.hpp"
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

// Another process that holds a file in the tree (an indexer, a virus
// scanner, a child left running) blocks its removal, usually for moments.
constexpr std::chrono::milliseconds kRemovalPatience{1000};
constexpr std::chrono::milliseconds kRemovalPause{20};

bool is_gone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Read-only files and directories refuse deletion until the attribute goes.
void make_writable(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
}

bool remove_one(const std::wstring& path, DWORD attributes);

// Removes what `dir` holds, then `dir` (an extended path); true when it is
// gone. A link to a directory elsewhere is removed itself, never followed.
bool remove_directory(const std::wstring& dir, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..")
          remove_one(dir + L"\\" + entry.cFileName, entry.dwFileAttributes);
      } while (::FindNextFileW(search, &entry));
      ::FindClose(search);
    }
  }
  make_writable(dir, attributes);
  return ::RemoveDirectoryW(dir.c_str()) || is_gone(::GetLastError());
}

bool remove_one(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return remove_directory(path, attributes);
  make_writable(path, attributes);
  return ::DeleteFileW(path.c_str()) || is_gone(::GetLastError());
}

}  // namespace

void TempDir::remove_tree(const std::filesystem::path& path) {
  const std::wstring tree = extended_path(path);
  const auto give_up = std::chrono::steady_clock::now() + kRemovalPatience;
  for (;;) {
    const DWORD attributes = ::GetFileAttributesW(tree.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || remove_one(tree, attributes))
      return;
    // What still stands stays, unreported, once patience runs out.
    if (std::chrono::steady_clock::now() >= give_up)
      return;
    std::this_thread::sleep_for(kRemovalPause);
  }
}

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
    const std::filesystem::path path = base / (to_wide(prefix) + to_wide(suffix.value()));
    // Fails rather than reuse a directory that exists already. The new
    // directory takes the permissions of the user's temporary directory,
    // which is private to its owner.
    if (::CreateDirectoryW(extended_path(path).c_str(), nullptr))
      return TempDir(path);
    if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
      return last_os_error();
  }
}

}  // namespace platform
