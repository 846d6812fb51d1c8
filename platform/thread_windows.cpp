#include <process.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

static_assert(sizeof(HANDLE) <= sizeof(std::uint64_t));

HANDLE to_handle(NativeThread thread) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(thread.value));
}

// Static initialisation runs on the initial thread.
const DWORD g_main_thread_id = ::GetCurrentThreadId();

// Thread descriptions came with Windows 10 version 1607; older systems run
// the program all the same, without names.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class Function>
Function kernel_function(const char* name) {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr)
    return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

SetDescription set_description() {
  static const SetDescription function = kernel_function<SetDescription>("SetThreadDescription");
  return function;
}

GetDescription get_description() {
  static const GetDescription function = kernel_function<GetDescription>("GetThreadDescription");
  return function;
}

struct Trampoline {
  NativeThreadEntry entry;
  void* context;
  std::string os_name;
};

unsigned __stdcall trampoline_main(void* raw) {
  Trampoline* t = static_cast<Trampoline*>(raw);
  const NativeThreadEntry entry = t->entry;
  void* const context = t->context;
  if (!t->os_name.empty())
    set_current_thread_name(t->os_name);
  delete t;
  entry(context);
  return 0;
}

}  // namespace

std::size_t minimum_stack_size() {
  // The system reserves stacks in whole units of its allocation granularity.
  return 64 * 1024;
}

ThreadStart start_thread(std::string_view os_name, std::size_t stack_size, NativeThreadEntry entry,
                         void* context) {
  ThreadStart result;
  const std::size_t size = stack_size < minimum_stack_size() ? minimum_stack_size() : stack_size;
  // A stack the system could not reserve at all: no memory for it now.
  if (size > UINT_MAX) {
    result.error = os_error_from_errno(EAGAIN);
    result.would_block = true;
    return result;
  }
  auto* t = new Trampoline{entry, context, std::string(os_name)};
  // The C runtime's own start, so that it sets up its per-thread state; the
  // size is the stack's reservation, not what is committed at once.
  const std::uintptr_t handle =
      ::_beginthreadex(nullptr, static_cast<unsigned>(size), trampoline_main, t,
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    delete t;
    const int error = errno;
    result.error = os_error_from_errno(error);
    result.would_block = error == EAGAIN || error == ENOMEM;
    return result;
  }
  result.started = true;
  result.thread.value = handle;
  return result;
}

void join_thread(NativeThread thread) {
  const HANDLE handle = to_handle(thread);
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
}

void detach_thread(NativeThread thread) {
  ::CloseHandle(to_handle(thread));
}

std::uint64_t current_thread_id() {
  return ::GetCurrentThreadId();
}

bool is_main_thread() {
  return ::GetCurrentThreadId() == g_main_thread_id;
}

void set_current_thread_name(std::string_view name) {
  if (const SetDescription set = set_description())
    set(::GetCurrentThread(), to_wide(name).c_str());
}

std::string current_thread_os_name() {
  const GetDescription get = get_description();
  if (get == nullptr)
    return {};
  wchar_t* description = nullptr;
  if (FAILED(get(::GetCurrentThread(), &description)) || description == nullptr)
    return {};
  std::string name = from_wide(description);
  ::LocalFree(description);
  return name;
}

}  // namespace platform
