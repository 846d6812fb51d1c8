/*
 * Runs programs on a pseudo console or on a pipe named like a terminal emulator's. Opening the
 * console makes two pipes, starts a reader thread that gathers the raw output under a mutex,
 * starts the anchor process and attaches this process to its console. Spawning then opens that
 * console's input and output, puts them in place as the standard handles for the length of one
 * spawn, and lets the child inherit them. Typed text goes into the input pipe, and waiting for
 * output renders the gathered bytes as plain text each time more arrive.
 */
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os_error_windows.hpp"
#include "platform/random_windows.hpp"
#include "platform/terminal_session_windows.hpp"
#include "platform/utf16_windows.hpp"
#include "platform/windows_command_line.hpp"

// The pseudo console's API, declared by the headers only for builds that
// require Windows 10 1809.
extern "C" {
__declspec(dllimport) HRESULT WINAPI
    CreatePseudoConsole(COORD size, HANDLE input, HANDLE output, DWORD flags, void** console);
__declspec(dllimport) void WINAPI ClosePseudoConsole(void* console);
}

namespace platform {
namespace {

using PseudoConsoleHandle = void*;
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x00020016;  // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE

// Nulls the handle as well, so that closing it a second time does nothing.
void close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    ::CloseHandle(handle);
  handle = nullptr;
}

// Makes `handles` this process's standard handles while it lives, so that
// a child started with inherited streams gets them; the earlier ones come
// back afterwards.
class StandardHandlesSwap {
 public:
  StandardHandlesSwap(HANDLE input, HANDLE output, HANDLE error) {
    for (int i = 0; i < 3; ++i)
      saved_[i] = ::GetStdHandle(kWhich[i]);
    const HANDLE replacements[3] = {input, output, error};
    for (int i = 0; i < 3; ++i) {
      // A null replacement leaves that stream as it is; the destructor puts all three saved
      // handles back either way.
      if (replacements[i] != nullptr)
        ::SetStdHandle(kWhich[i], replacements[i]);
    }
  }
  ~StandardHandlesSwap() {
    for (int i = 0; i < 3; ++i)
      ::SetStdHandle(kWhich[i], saved_[i]);
  }
  StandardHandlesSwap(const StandardHandlesSwap&) = delete;
  StandardHandlesSwap& operator=(const StandardHandlesSwap&) = delete;

 private:
  static constexpr DWORD kWhich[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE saved_[3];
};

// What the console shows, as text: the console draws with control
// sequences, which go, except that a move of the cursor to the right
// stands for the blanks it skips.
std::string as_text(std::string_view drawn) {
  std::string text;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] != '\x1b') {
      text += drawn[i];
      continue;
    }
    if (i + 1 < drawn.size() && drawn[i + 1] == '[') {
      std::size_t end = i + 2;
      // A sequence that starts with ESC [ runs up to its first byte from 0x40 to 0x7e. In "ESC[5C"
      // that is the C, the count is "5" and five blanks are added; "ESC[C" has no count and adds
      // one.
      while (end < drawn.size() && (drawn[end] < 0x40 || drawn[end] > 0x7e))
        ++end;
      if (end < drawn.size() && drawn[end] == 'C') {
        const std::string count(drawn.substr(i + 2, end - i - 2));
        text.append(count.empty() ? 1 : std::stoul(count), ' ');
      }
      // The loop's own increment steps past the final byte. A sequence cut off at the end of the
      // input is dropped here, but the caller renders the whole output anew each time, so it is
      // read whole once the rest has arrived.
      i = end;
    } else if (i + 1 < drawn.size() && drawn[i + 1] == ']') {
      // A title and the like, up to BEL or ESC backslash.
      std::size_t end = i + 2;
      while (end < drawn.size() && drawn[end] != '\a' &&
             !(drawn[end] == '\x1b' && end + 1 < drawn.size() && drawn[end + 1] == '\\')) {
        ++end;
      }
      // Leaves i on the last byte of the terminator: the BEL itself, or the backslash after ESC.
      i = end < drawn.size() && drawn[end] == '\x1b' ? end + 1 : end;
    } else {
      // Any other escape is taken as two bytes, ESC and the one after it.
      ++i;
    }
  }
  return text;
}

}  // namespace

struct PseudoConsole::State {
  PseudoConsoleHandle console = nullptr;
  HANDLE keys = nullptr;    // our end of the console's input
  HANDLE screen = nullptr;  // our end of what it shows
  HANDLE anchor = nullptr;
  std::thread reader;
  // Guards shown and stop, which the reader thread shares with the threads that wait for output or
  // close the console.
  std::mutex mutex;
  std::condition_variable changed;
  // The raw bytes as drawn, control sequences included; they only ever grow.
  std::string shown;
  bool stop = false;

  // The console stops when nobody reads what it shows: the reader drains
  // it all the time, looking every few milliseconds, so that it can stop
  // at once when asked.
  void read_screen() {
    std::vector<char> buffer(8192);
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stop)
          return;
      }
      DWORD available = 0;
      if (!::PeekNamedPipe(screen, nullptr, 0, nullptr, &available, nullptr))
        return;  // the console has gone
      if (available == 0) {
        ::Sleep(5);
        continue;
      }
      DWORD got = 0;
      // Asks for no more than is already there, so that ReadFile does not block and stop is looked
      // at again soon. With 10000 bytes waiting, one round takes 8192 and the next 1808.
      const DWORD want = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
      if (!::ReadFile(screen, buffer.data(), want, &got, nullptr))
        return;
      std::lock_guard lock(mutex);
      shown.append(buffer.data(), got);
      changed.notify_all();
    }
  }

  // Also cleans up after an open that failed halfway, hence the checks for what was never made.
  // The reader uses screen, the mutex and shown, so it is joined before the handle is closed and
  // the members go; destroying a thread that is still joinable would end the process.
  ~State() {
    ::FreeConsole();
    if (anchor != nullptr) {
      ::TerminateProcess(anchor, 0);
      ::WaitForSingleObject(anchor, INFINITE);
    }
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    if (reader.joinable())
      reader.join();
    if (console != nullptr)
      ClosePseudoConsole(console);
    close(anchor);
    close(keys);
    close(screen);
  }
};

PseudoConsole::PseudoConsole(std::unique_ptr<State> state) : state_(std::move(state)) {}
PseudoConsole::PseudoConsole(PseudoConsole&&) noexcept = default;
PseudoConsole::~PseudoConsole() = default;

OsResult<PseudoConsole> PseudoConsole::open(const Command& anchor) {
  auto state = std::make_unique<State>();
  HANDLE console_keys = nullptr;
  HANDLE console_screen = nullptr;
  if (!::CreatePipe(&console_keys, &state->keys, nullptr, 0))
    return last_os_error();
  if (!::CreatePipe(&state->screen, &console_screen, nullptr, 0)) {
    // The state owns only our two ends, so the console's end has to be closed by hand on this
    // path.
    close(console_keys);
    return last_os_error();
  }
  const HRESULT made =
      CreatePseudoConsole(COORD{200, 50}, console_keys, console_screen, 0, &state->console);
  // The console holds its own copies.
  close(console_keys);
  close(console_screen);
  // The low 16 bits of an HRESULT that wraps a Windows error are that error: 0x80070057 gives
  // 0x57, which is 87.
  if (FAILED(made))
    return os_error_from_windows(static_cast<unsigned long>(made & 0xFFFF));
  // The thread keeps a plain pointer to the state. It stays valid when the PseudoConsole is moved,
  // because only the unique_ptr moves and the state keeps its place on the heap.
  state->reader = std::thread([s = state.get()] { s->read_screen(); });

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  // The first call, without a list, serves only to report the size needed; the second one sets up
  // the list in this storage.
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
    return last_os_error();
  // This attribute takes the console handle itself as its value, not a pointer to it.
  const bool listed =
      ::UpdateProcThreadAttribute(attributes, 0, kPseudoConsoleAttribute, state->console,
                                  sizeof state->console, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes;
  // CreateProcessW may write to the command line, so it gets a buffer of its own that can be
  // changed.
  std::wstring command_line =
      to_wide(windows_command_line(from_wide(anchor.program.wstring()), anchor.args));
  PROCESS_INFORMATION started{};
  const bool created =
      listed && ::CreateProcessW(anchor.program.wstring().c_str(), command_line.data(), nullptr,
                                 nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                 &startup.StartupInfo, &started);
  // Read before the attribute list is deleted, which could overwrite it. If listing failed,
  // CreateProcessW was not called and this is the error of the listing.
  const DWORD error = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!created)
    return os_error_from_windows(error);
  ::CloseHandle(started.hThread);
  // From here the state owns the process, and any early return ends the anchor through its
  // destructor.
  state->anchor = started.hProcess;
  // The anchor joins the console as it starts up, and there is nothing to
  // attach to before that (Wine says "invalid handle"): wait for it.
  ::FreeConsole();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!::AttachConsole(started.dwProcessId)) {
    const DWORD refused = ::GetLastError();
    // Gives up when the anchor has ended or 30 seconds have passed, and reports why the last
    // attempt to attach was refused, saved before the wait could change it.
    if (::WaitForSingleObject(state->anchor, 0) == WAIT_OBJECT_0 ||
        std::chrono::steady_clock::now() >= give_up) {
      return os_error_from_windows(refused);
    }
    ::Sleep(10);
  }
  return PseudoConsole(std::move(state));
}

OsResult<Child> PseudoConsole::spawn(const Command& command) {
  // The handles must be inheritable, or the child could not receive them as its standard streams.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE)
    return last_os_error();
  HANDLE output =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    const OsError error = last_os_error();
    close(input);
    return error;
  }
  Command on_console = command;
  on_console.stdin_mode = Stdio::Inherit;
  on_console.stdout_mode = Stdio::Inherit;
  on_console.stderr_mode = Stdio::Inherit;
  // The lambda bounds the swap: this process's standard handles, which all its threads share, are
  // back before input and output are closed below.
  OsResult<Child> child = [&] {
    StandardHandlesSwap swap(input, output, output);
    return platform::spawn(on_console);
  }();
  close(input);
  close(output);
  return child;
}

OsResult<void> PseudoConsole::type(std::string_view text) {
  // A write may take only part of the text, so the rest is sent until none is left; empty text
  // writes nothing.
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(state_->keys, text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr)) {
      return last_os_error();
    }
    text.remove_prefix(written);
  }
  return {};
}

std::string PseudoConsole::shown_once_it_holds(std::string_view text,
                                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  std::string shown;
  // The test runs with the mutex held, once at the start, after each wake-up and a last time at
  // the timeout, so shown is current even when the text never came.
  state_->changed.wait_for(lock, timeout, [&] {
    shown = as_text(state_->shown);
    return shown.find(text) != std::string::npos;
  });
  return shown;
}

unsigned PseudoConsole::output_code_page() const {
  // Asks about the console this process is attached to, which open made the pseudo console.
  return ::GetConsoleOutputCP();
}

OsResult<Child> spawn_with_terminal_emulator_input(const Command& command) {
  auto random = random_name_characters(16);
  if (!random)
    return random.error();
  std::wstring hex;
  // Turns each random character into a hex digit by its code modulo 16: 'a' is 97 and gives 1, 'z'
  // is 122 and gives a.
  for (const char c : random.value())
    hex += L"0123456789abcdef"[static_cast<unsigned char>(c) % 16];
  const std::wstring name = L"\\\\.\\pipe\\msys-" + hex + L"-pty0-from-master";
  // The pipe has a single instance and creation fails if the name is already in use. It is
  // outbound: this side writes, the child reads.
  HANDLE ours = ::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr);
  if (ours == INVALID_HANDLE_VALUE)
    return last_os_error();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Only the reading end is inheritable. If the child also held the writing end, it would not see
  // the end of its input when ours is closed.
  HANDLE theirs =
      ::CreateFileW(name.c_str(), GENERIC_READ, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) {
    const OsError error = last_os_error();
    close(ours);
    return error;
  }
  Command with_terminal = command;
  with_terminal.stdin_mode = Stdio::Inherit;
  OsResult<Child> child = [&] {
    StandardHandlesSwap swap(theirs, nullptr, nullptr);
    return platform::spawn(with_terminal);
  }();
  close(theirs);
  if (!child) {
    close(ours);
    return child;
  }
  // Hands the writing end over to the child object, so it is not closed here.
  child.value().stdin_pipe.emplace(ours);
  return child;
}

}  // namespace platform
