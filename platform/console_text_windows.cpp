#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/console_text.hpp"
#include "platform/os_error_windows.hpp"
#include "platform/utf16_windows.hpp"
#include "platform/utf8.hpp"

namespace platform {
namespace {

// The console behind a C stream, or none when it writes elsewhere.
HANDLE console_behind(std::FILE* stream) {
  const int descriptor = ::_fileno(stream);
  if (descriptor < 0)
    return nullptr;
  const std::intptr_t os_handle = ::_get_osfhandle(descriptor);
  if (os_handle == -1 || os_handle == -2)
    return nullptr;
  const HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The start of a character that a write to standard output or standard
// error left incomplete, waiting for the rest; the stream's lock guards it.
std::string g_held_for_stdout;
std::string g_held_for_stderr;

std::string* held_bytes(std::FILE* stream) {
  if (stream == stdout)
    return &g_held_for_stdout;
  if (stream == stderr)
    return &g_held_for_stderr;
  return nullptr;
}

// The C stream's own lock: a write of ours and one through the C stream
// never mix, and a thread that holds the streams for good (a process going
// down) keeps the console to itself.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* stream) : stream_(stream) { ::_lock_file(stream_); }
  ~StreamLock() { ::_unlock_file(stream_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* stream_;
};

OsResult<void> write_to_console(HANDLE console, std::wstring_view text) {
  // Older consoles refuse very long writes; a pair of surrogates stays in
  // one piece.
  constexpr std::size_t kPiece = 8192;
  while (!text.empty()) {
    std::size_t piece = text.size() < kPiece ? text.size() : kPiece;
    if (piece < text.size() && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF)
      --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(piece), &written, nullptr))
      return last_os_error();
    if (written == 0)
      return os_error_from_windows(ERROR_WRITE_FAULT);
    text.remove_prefix(written);
  }
  return {};
}

}  // namespace

OsResult<void> write_text(std::FILE* stream, std::string_view bytes) {
  StreamLock lock(stream);
  const HANDLE console = console_behind(stream);
  if (console == nullptr) {
    if (bytes.empty())
      return {};
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size())
      return os_error_from_errno(errno != 0 ? errno : EIO);
    return {};
  }
  // What the C stream still holds was written before.
  errno = 0;
  if (std::fflush(stream) != 0)
    return os_error_from_errno(errno != 0 ? errno : EIO);
  std::string text;
  std::string* held = held_bytes(stream);
  if (held != nullptr) {
    text = std::move(*held);
    held->clear();
  }
  text.append(bytes);
  if (held != nullptr) {
    const std::size_t incomplete = incomplete_utf8_suffix(text, Surrogates::Accept);
    held->assign(text, text.size() - incomplete, incomplete);
    text.resize(text.size() - incomplete);
  }
  return write_to_console(console, to_wide(text));
}

}  // namespace platform
