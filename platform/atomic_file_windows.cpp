#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/long_path_windows.hpp"
#include "platform/os_error_windows.hpp"

namespace platform {
namespace {

// The fallback's wait for readers: a reader that has the old file open
// makes the replacing MoveFileEx fail for as long as it holds it, usually
// moments.
constexpr std::chrono::milliseconds kReplacePatience{2000};

// SetFileInformationByHandle's FileRenameInfoEx (Windows 10 1607 and
// later) with its flags; spelled out here, since the headers declare them
// only for builds that require that version.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

struct RenameInfoEx {
  DWORD flags;
  HANDLE root_directory;
  DWORD name_bytes;
  wchar_t name[1];
};

struct File {
  HANDLE handle;
  ~File() { close(); }
  bool close() {
    if (handle == INVALID_HANDLE_VALUE)
      return true;
    return ::CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE)) != 0;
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

OsResult<void> fill(File& file, std::string_view bytes, Durability durability) {
  if (auto written = write_all(file.handle, bytes); !written)
    return written;
  if (durability == Durability::Synced && !::FlushFileBuffers(file.handle))
    return last_os_error();
  return {};
}

// Renames the open new file over `target` with POSIX semantics: the name
// changes hands at once, even while a reader holds the old file open (it
// keeps reading the old content), so no reader stalls the writer. Windows
// before 10 1607, file systems other than NTFS, and Wine (8 refuses the
// class with ERROR_INVALID_PARAMETER, 87) cannot; the caller then falls
// back to MoveFileEx.
bool rename_by_handle(HANDLE file, const std::wstring& target) {
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> storage(offsetof(RenameInfoEx, name) + name_bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<RenameInfoEx*>(storage.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->root_directory = nullptr;
  info->name_bytes = static_cast<DWORD>(name_bytes);
  std::memcpy(info->name, target.c_str(), name_bytes + sizeof(wchar_t));
  return ::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                      static_cast<DWORD>(storage.size())) != 0;
}

bool held_by_a_reader(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

OsResult<void> move_over(const std::wstring& from, const std::wstring& to) {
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
  const std::wstring target = extended_path(path);
  const std::wstring temporary = extended_path(sibling_temporary_path(path));
  // DELETE access: the rename by handle needs it.
  File file{::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE)
    return last_os_error();
  OsResult<void> done = fill(file, bytes, durability);
  if (done && rename_by_handle(file.handle, target))
    return {};
  // Closed first: the new file is moved by its name now.
  if (!file.close() && done)
    done = last_os_error();
  if (done)
    done = move_over(temporary, target);
  if (!done)
    ::DeleteFileW(temporary.c_str());
  return done;
}

}  // namespace platform
