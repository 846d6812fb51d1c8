#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/crash_report.hpp"
#include "platform/fatal_signals.hpp"

namespace platform {

namespace {

std::atomic<bool> crashing{false};

void write_stderr(const char* bytes, unsigned long size) {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    // A console takes text as UTF-16 whatever its code page; the lines come
    // in whole pieces, converted on the stack (the heap may be what broke).
    wchar_t wide[1024];
    while (size > 0) {
      int piece = size < 512 ? static_cast<int>(size) : 512;
      // Never through the middle of a character.
      while (piece < static_cast<int>(size) && piece > 1 &&
             (static_cast<unsigned char>(bytes[piece]) & 0xC0) == 0x80) {
        --piece;
      }
      const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes, piece, wide, 1024);
      DWORD written = 0;
      if (units <= 0 ||
          !::WriteConsoleW(handle, wide, static_cast<DWORD>(units), &written, nullptr))
        return;
      bytes += piece;
      size -= static_cast<unsigned long>(piece);
    }
    return;
  }
  DWORD written = 0;
  while (size > 0 && ::WriteFile(handle, bytes, size, &written, nullptr) && written > 0) {
    bytes += written;
    size -= written;
  }
}

void name_running_tests(const char* what) {
  // Only the first crashing thread names the tests.
  if (!crashing.exchange(true))
    crash_detail::write_crash_lines(what, write_stderr);
}

const char* describe_exception(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "EXCEPTION_ACCESS_VIOLATION (access violation)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "EXCEPTION_PRIV_INSTRUCTION (privileged instruction)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "EXCEPTION_INT_DIVIDE_BY_ZERO (integer division by zero)";
    case EXCEPTION_INT_OVERFLOW:
      return "EXCEPTION_INT_OVERFLOW (integer overflow)";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return "EXCEPTION_FLT_DIVIDE_BY_ZERO (floating-point division by zero)";
    case EXCEPTION_FLT_INVALID_OPERATION:
      return "EXCEPTION_FLT_INVALID_OPERATION (invalid floating-point operation)";
    case EXCEPTION_STACK_OVERFLOW:
      return "EXCEPTION_STACK_OVERFLOW (stack overflow)";
    case EXCEPTION_IN_PAGE_ERROR:
      return "EXCEPTION_IN_PAGE_ERROR (in-page error)";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return "EXCEPTION_DATATYPE_MISALIGNMENT (misaligned data)";
    default:
      return "unhandled structured exception";
  }
}

// The last word before Windows ends the process for an exception nobody
// handled. Searching on lets it end the process with the exception's code,
// as without us. The C runtime's own filter is not called: it would turn an
// access violation into its SIGSEGV handler (ours) and change the status.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers != nullptr && pointers->ExceptionRecord != nullptr
                         ? pointers->ExceptionRecord->ExceptionCode
                         : 0;
  name_running_tests(describe_exception(code));
  return EXCEPTION_CONTINUE_SEARCH;
}

// The C runtime's signals: abort() and raise() end up here, not in the
// exception filter.
void on_fatal_signal(int number) {
  if (const char* what = crash_detail::fatal_signal_words(number))
    name_running_tests(what);
  std::signal(number, SIG_DFL);
  std::raise(number);
}

}  // namespace

// A thread that overflows its stack reaches the exception filter on the
// room the system keeps back below the guard page, and the filter only
// writes a few lines.
CrashStack::CrashStack() noexcept {
  (void)slot_;
}
CrashStack::~CrashStack() = default;

void install_crash_reporter() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true))
    return;
  ::SetUnhandledExceptionFilter(on_unhandled_exception);
  for (int i = 0; i < crash_detail::kFatalSignalCount; ++i)
    std::signal(crash_detail::kFatalSignals[i].number, on_fatal_signal);
}

}  // namespace platform
