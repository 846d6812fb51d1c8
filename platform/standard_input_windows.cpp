#include <windows.h>

#include <iterator>
#include <string>

#include "platform/os_error_windows.hpp"
#include "platform/standard_input.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

// Ctrl+Z, which ends a console's input by the convention of its programs.
constexpr wchar_t kEndOfInput = L'\x1A';

OsResult<std::string> read_console(HANDLE console, std::size_t limit) {
  std::wstring typed;
  wchar_t buffer[4096];
  // Each character is at least one byte of UTF-8: the limit bounds the
  // characters too.
  while (typed.size() <= limit) {
    DWORD got = 0;
    if (!::ReadConsoleW(console, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr))
      return last_os_error();
    if (got == 0)
      break;  // the read was cut short (Ctrl+C): no more input
    const std::wstring_view piece(buffer, got);
    const std::size_t end = piece.find(kEndOfInput);
    typed.append(piece.substr(0, end));
    if (end != std::wstring_view::npos)
      break;
  }
  // The console ends each line with the two characters of Enter.
  std::wstring lines;
  lines.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == L'\r' && i + 1 < typed.size() && typed[i + 1] == L'\n')
      continue;
    lines += typed[i];
  }
  return from_wide(lines);
}

}  // namespace

OsResult<std::string> read_standard_input(std::size_t limit) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode))
    return read_console(input, limit);
  std::string content;
  char buffer[8192];
  while (content.size() <= limit) {
    DWORD got = 0;
    if (!::ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // The writer closed its end of the pipe: the end of the input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        break;
      return os_error_from_windows(error);
    }
    if (got == 0)
      break;
    content.append(buffer, got);
  }
  return content;
}

}  // namespace platform
