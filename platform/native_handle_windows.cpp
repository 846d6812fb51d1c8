/*
 * Closes a HANDLE and clears the caller's variable, so a repeated call does nothing.
 */
#include <windows.h>

#include "platform/native_handle.hpp"

namespace platform {

void close_native_handle(NativeHandle& handle) {
  if (handle != kNoNativeHandle) {
    ::CloseHandle(handle);
    handle = kNoNativeHandle;
  }
}

}  // namespace platform
