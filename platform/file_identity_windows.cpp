#include <windows.h>

#include "platform/file_identity.hpp"
#include "platform/long_path_windows.hpp"
#include "platform/os_error_windows.hpp"

namespace platform {

OsResult<FileIdentity> file_identity(const std::filesystem::path& path) {
  // No access rights asked for, and every sharing mode granted: looking
  // must not get in the way of anyone using or removing the file.
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too.
  const HANDLE file =
      ::CreateFileW(extended_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // The portable code that callers compare against; the system's own
    // numbers are not mapped to it everywhere.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return os_error(std::make_error_code(std::errc::no_such_file_or_directory));
    return os_error_from_windows(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!known)
    return os_error_from_windows(error);
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace platform
