#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.hpp"

namespace platform {
namespace {

HANDLE stdout_handle() {
  return ::GetStdHandle(STD_OUTPUT_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// Terminal emulators of the MSYS2 and Cygwin world (mintty among them)
// give their programs a named pipe as the pseudo-terminal, named
// "\msys-<hex>-ptyN-to-master" or "\cygwin-<hex>-ptyN-...".
bool is_terminal_emulator_pipe(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_PIPE)
    return false;
  std::vector<unsigned char> storage(sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(storage.data());
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(storage.size()))) {
    return false;
  }
  const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
  const bool known_prefix = name.rfind(L"\\msys-", 0) == 0 || name.rfind(L"\\cygwin-", 0) == 0;
  return known_prefix && name.find(L"-pty") != std::wstring::npos;
}

class StdoutConsoleAttributes : public ConsoleTextAttributes {
 public:
  std::optional<std::uint16_t> read() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(stdout_handle(), &info))
      return std::nullopt;
    return static_cast<std::uint16_t>(info.wAttributes);
  }

  std::error_code apply(std::uint16_t attributes) override {
    const HANDLE out = stdout_handle();
    // Output that goes to a file or a pipe has no attributes to set.
    if (!is_console(out))
      return {};
    if (!::SetConsoleTextAttribute(out, attributes))
      return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    return {};
  }
};

}  // namespace

bool stdout_is_terminal() {
  const HANDLE out = stdout_handle();
  return is_console(out) || is_terminal_emulator_pipe(out);
}

std::unique_ptr<ConsoleTextAttributes> open_stdout_console_attributes() {
  return std::make_unique<StdoutConsoleAttributes>();
}

}  // namespace platform
