#include <windows.h>

#include <string>

#include "platform/environment.hpp"
#include "platform/utf16_windows.hpp"
#include "platform/windows_command_line.hpp"

namespace platform {

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = to_wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      // An empty value and an absent variable both give 0; only the
      // latter sets the last error.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return from_wide(value);
    }
    // Too small: `length` is the size needed, the terminator included.
    value.assign(length, L'\0');
  }
}

void set_environment_variable(std::string_view name, std::string_view value) {
  ::SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str());
}

void unset_environment_variable(std::string_view name) {
  ::SetEnvironmentVariableW(to_wide(name).c_str(), nullptr);
}

std::vector<std::string> process_arguments(int, char**) {
  // Split here rather than by CommandLineToArgvW: shell32, which has it,
  // brings user32 and gdi32 into every program that links it, and loading
  // them is a good part of what starting one of our small programs costs.
  return split_windows_command_line(from_wide(::GetCommandLineW()));
}

}  // namespace platform
