#include <windows.h>

#include <initializer_list>
#include <string>

#include "platform/home_directory.hpp"

namespace platform {
namespace {

// A variable of the wide environment: a path there is the system's own,
// whatever the code page.
std::wstring wide_variable(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD needed =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (needed < value.size()) {
      value.resize(needed);  // 0 when unset
      return value;
    }
    value.resize(needed);
  }
}

}  // namespace

std::optional<std::filesystem::path> home_directory() {
  for (const wchar_t* name : {L"HOME", L"USERPROFILE"}) {
    std::wstring value = wide_variable(name);
    if (!value.empty())
      return std::filesystem::path(std::move(value));
  }
  return std::nullopt;
}

std::string_view home_directory_settings() {
  return "HOME and USERPROFILE";
}

}  // namespace platform
