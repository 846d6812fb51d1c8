// The fatal signals the crash reporter watches, and the lines it writes,
// shared by its implementation on each system. Private to the platform
// layer.
#pragma once

#include <csignal>

namespace platform::crash_detail {

// The fatal signals the reporter watches (SIGBUS only where there is one),
// each with the words of its line, e.g. "SIGSEGV (segmentation fault)".
struct FatalSignal {
  int number;
  const char* what;
};
inline constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV (segmentation fault)"},
    {SIGABRT, "SIGABRT (aborted)"},
#ifdef SIGBUS
    {SIGBUS, "SIGBUS (bus error)"},
#endif
    {SIGFPE, "SIGFPE (floating-point exception)"},
    {SIGILL, "SIGILL (illegal instruction)"},
};
inline constexpr int kFatalSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// The words of a watched signal, or nullptr.
const char* fatal_signal_words(int number);

// Writes the line of every running name, each through WRITE; only
// async-signal-safe work.
using WriteBytes = void (*)(const char* bytes, unsigned long size);
void write_crash_lines(const char* what, WriteBytes write);

}  // namespace platform::crash_detail
