/*
 * Recognises the pipe by its name alone: the handle must be a pipe whose name begins with a known
 * prefix and contains "-pty".
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/terminal_pipe_windows.hpp"

namespace platform {

bool is_terminal_emulator_pipe(void* handle) {
  if (::GetFileType(handle) != FILE_TYPE_PIPE)
    return false;
  std::vector<unsigned char> storage(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(storage.data());
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(storage.size()))) {
    return false;
  }
  // FileNameLength counts bytes and the name has no terminator, so the length is halved to
  // characters: 40 bytes make 20.
  const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
  const bool known_prefix = name.rfind(L"\\msys-", 0) == 0 || name.rfind(L"\\cygwin-", 0) == 0;
  return known_prefix && name.find(L"-pty") != std::wstring::npos;
}

}  // namespace platform
