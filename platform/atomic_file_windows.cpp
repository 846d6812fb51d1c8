#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/atomic_file.hpp"
#include "platform/os_error_windows.hpp"

namespace platform {
namespace {

// A reader that has the old file open makes the replacing rename fail for
// as long as it holds it, usually moments; sharing its deletion is not
// enough (Wine refuses the rename all the same, and the rename that would
// replace an open file needs Windows 10's POSIX semantics, which Wine lacks).
constexpr std::chrono::milliseconds kReplacePatience{2000};

struct File {
  HANDLE handle;
  ~File() {
    if (handle != INVALID_HANDLE_VALUE)
      ::CloseHandle(handle);
  }
};

OsResult<void> write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr))
      return last_os_error();
    bytes.remove_prefix(written);
  }
  return {};
}

// Fills the new file and closes it; the first error wins.
OsResult<void> fill(File& file, std::string_view bytes, Durability durability) {
  OsResult<void> written = write_all(file.handle, bytes);
  if (written && durability == Durability::Synced && !::FlushFileBuffers(file.handle))
    written = last_os_error();
  const HANDLE handle = file.handle;
  file.handle = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(handle) && written)
    written = last_os_error();
  return written;
}

bool held_by_a_reader(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

OsResult<void> move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto deadline = std::chrono::steady_clock::now() + kReplacePatience;
  for (;;) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    const DWORD code = ::GetLastError();
    if (!held_by_a_reader(code) || std::chrono::steady_clock::now() >= deadline)
      return os_error_from_windows(code);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

OsResult<void> replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                       Durability durability) {
  const std::filesystem::path temporary = sibling_temporary_path(path);
  File file{::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE)
    return last_os_error();
  OsResult<void> done = fill(file, bytes, durability);
  if (done)
    done = move_over(temporary, path);
  if (!done)
    ::DeleteFileW(temporary.c_str());
  return done;
}

}  // namespace platform
