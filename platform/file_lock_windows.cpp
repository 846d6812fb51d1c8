#include <windows.h>

#include "platform/file_lock.hpp"
#include "platform/long_path_windows.hpp"
#include "platform/os_error_windows.hpp"

namespace platform {

struct FileLock::LockFile {
  HANDLE handle;
  // The system drops a closed handle's locks only when it gets round to
  // it; unlocking first frees the file for the next holder at once.
  ~LockFile() {
    OVERLAPPED whole_file{};
    ::UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole_file);
    ::CloseHandle(handle);
  }
};

FileLock::FileLock(std::unique_ptr<LockFile> file) : file_(std::move(file)) {}
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default;

OsResult<FileLock> FileLock::open(const std::filesystem::path& lock_path) {
  // Shared for reading, writing and deletion: the lock, not the open, is
  // what keeps other holders out.
  const HANDLE handle =
      ::CreateFileW(extended_path(lock_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return last_os_error();
  return FileLock(std::unique_ptr<LockFile>(new LockFile{handle}));
}

OsResult<bool> FileLock::try_lock() {
  OVERLAPPED whole_file{};
  if (::LockFileEx(file_->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole_file))
    return true;
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
    return false;
  return os_error_from_windows(code);
}

}  // namespace platform
