/*
 * Reads, writes and creates files through Win32 handles, with each path put through extended_path
 * first so that long ones open too. A File owns the handle on every early return, while the
 * writing functions take it back at the end to check the result of closing.
 */
#include <windows.h>

#include <string>

#include "platform/file_io.hpp"
#include "platform/long_path_windows.hpp"
#include "platform/os_error_windows.hpp"

namespace platform {
namespace {

struct File {
  HANDLE handle;
  ~File() {
    if (handle != INVALID_HANDLE_VALUE)
      ::CloseHandle(handle);
  }
};

// WriteFile counts bytes in a 32-bit DWORD, so a plain cast of exactly 4 GiB would ask for 0
// bytes. Capped at 1 GiB a call, 2.5 GiB goes out in three calls through write_file's loop.
DWORD chunk(std::size_t size) {
  constexpr std::size_t kMax = 1u << 30;
  return static_cast<DWORD>(size < kMax ? size : kMax);
}

}  // namespace

OsResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // While this handle is open others may read or delete the file, but opening it for writing
  // fails.
  File file{::CreateFileW(extended_path(path).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE)
    return last_os_error();
  while (!bytes.empty()) {
    DWORD written = 0;
    // The error is fetched while the return value is made, before File's destructor calls
    // CloseHandle, which could replace it.
    if (!::WriteFile(file.handle, bytes.data(), chunk(bytes.size()), &written, nullptr))
      return last_os_error();
    bytes.remove_prefix(written);
  }
  const HANDLE handle = std::exchange(file.handle, INVALID_HANDLE_VALUE);
  if (!::CloseHandle(handle))
    return last_os_error();
  return {};
}

OsResult<void> touch_file(const std::filesystem::path& path) {
  // OPEN_ALWAYS, unlike write_file's CREATE_ALWAYS, leaves existing content alone.
  File file{::CreateFileW(extended_path(path).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE)
    return last_os_error();
  const HANDLE handle = std::exchange(file.handle, INVALID_HANDLE_VALUE);
  if (!::CloseHandle(handle))
    return last_os_error();
  return {};
}

std::FILE* open_c_stream(const std::filesystem::path& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return ::_wfopen(extended_path(path).c_str(), wide_mode.c_str());
}

OsResult<std::string> read_file(const std::filesystem::path& path) {
  // Sharing for writing as well lets this open succeed while another program has the file open for
  // writing.
  File file{::CreateFileW(extended_path(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE)
    return last_os_error();
  std::string content;
  char buffer[8192];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.handle, buffer, sizeof buffer, &n, nullptr))
      return last_os_error();
    if (n == 0)
      return content;
    content.append(buffer, n);
  }
}

}  // namespace platform
