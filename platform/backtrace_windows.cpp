#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/backtrace.hpp"
#include "platform/utf16_windows.hpp"

namespace platform {
namespace {

// What the system walks at most in one capture.
constexpr unsigned long kMaxFrames = 62;

std::string hex(std::uintptr_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::string module_file_name(HMODULE module) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(module, buffer, MAX_PATH);
  if (length == 0)
    return {};
  std::string path = from_wide(std::wstring_view(buffer, length));
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<void*> capture_backtrace(std::size_t skip) {
  void* raw[kMaxFrames];
  // Skipping this function's own frame too.
  const auto skipped = static_cast<unsigned long>(skip + 1);
  const USHORT count = ::CaptureStackBackTrace(skipped, kMaxFrames, raw, nullptr);
  return std::vector<void*>(raw, raw + count);
}

// Programs built with mingw-w64 carry their symbols as DWARF, which the
// system's symbol reader does not read: each frame is its module and the
// offset into it, which the module's map file or addr2line resolves.
std::vector<std::string> describe_frames(const std::vector<void*>& frames) {
  std::vector<std::string> lines;
  lines.reserve(frames.size());
  for (void* frame : frames) {
    HMODULE module = nullptr;
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frame), &module)) {
      const auto base = reinterpret_cast<std::uintptr_t>(module);
      lines.push_back(module_file_name(module) + "+" + hex(address - base));
    } else {
      lines.push_back(hex(address));
    }
  }
  return lines;
}

}  // namespace platform
