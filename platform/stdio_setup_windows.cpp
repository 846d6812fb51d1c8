#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "platform/stdio_setup.hpp"

namespace platform {
namespace {

bool is_usable_standard_handle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Text for a console goes to it as UTF-16 (console_text.hpp): the console's
// code page is the user's and that of every other program in the console,
// so it is left as it is.
void prepare_standard_stream(DWORD which, std::FILE* stream, const char* null_mode) {
  if (!is_usable_standard_handle(::GetStdHandle(which))) {
    const HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (is_usable_standard_handle(null_device))
      ::SetStdHandle(which, null_device);
  }
  // A process started without the stream has a C stream without a
  // descriptor behind it.
  if (_fileno(stream) < 0 || _get_osfhandle(_fileno(stream)) < 0) {
    if (std::freopen("NUL", null_mode, stream) == nullptr)
      return;
  }
  // Bytes pass through as written: no CRLF translation, no Ctrl-Z as the
  // end of input.
  _setmode(_fileno(stream), _O_BINARY);
}

[[maybe_unused]] const bool standard_streams_prepared_at_start = (prepare_standard_streams(), true);

}  // namespace

void prepare_standard_streams() {
  static std::once_flag once;
  std::call_once(once, [] {
    prepare_standard_stream(STD_INPUT_HANDLE, stdin, "rb");
    prepare_standard_stream(STD_OUTPUT_HANDLE, stdout, "wb");
    prepare_standard_stream(STD_ERROR_HANDLE, stderr, "wb");
  });
}

}  // namespace platform
