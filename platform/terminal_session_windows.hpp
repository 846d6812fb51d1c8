// Programs run as a person at a terminal runs them, for tests of what they
// do there. Windows only: a pseudo console (what conhost and Windows
// Terminal give the programs in them), and the named pipe that mintty
// (MSYS2, Git for Windows) gives its programs as their terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace platform {

// A console of its own. What the programs in it write arrives here as the
// console renders it (UTF-8 text, with the console's control sequences
// taken out), and text typed here reaches them as keys. It attaches the calling process to
// itself for as long as it is open (a process has one console at a time),
// so it suits a test process of its own; the process is left without a
// console afterwards.
class PseudoConsole {
 public:
  // Opens the console with `anchor` running in it: the program that holds
  // the console open for this process to attach to, which must neither end
  // nor read input while the console is in use (a long sleep).
  static OsResult<PseudoConsole> open(const Command& anchor);

  PseudoConsole(PseudoConsole&&) noexcept;
  PseudoConsole& operator=(PseudoConsole&&) = delete;
  ~PseudoConsole();

  // Starts `command` in the console with all three standard streams on it
  // (the command's own stream settings are not used).
  OsResult<Child> spawn(const Command& command);
  // Types `text` (UTF-8; "\r" is the Enter key).
  OsResult<void> type(std::string_view text);
  // Everything the console has shown, once it holds `text` or `timeout` has
  // passed, whichever comes first.
  std::string shown_once_it_holds(std::string_view text, std::chrono::milliseconds timeout);
  // The console's output code page now.
  unsigned output_code_page() const;

 private:
  struct State;
  explicit PseudoConsole(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts `command` with its standard input on a named pipe named as mintty
// names the terminal of its programs ("\\.\pipe\msys-<hex>-pty<N>-from-master").
// Nothing is written to the pipe until the test writes to the child's
// stdin_pipe, which holds the pipe's other end.
OsResult<Child> spawn_with_terminal_emulator_input(const Command& command);

}  // namespace platform
