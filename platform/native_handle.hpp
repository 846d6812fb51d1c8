// The system's handle of an open pipe or file, opaque outside the platform
// layer: a file descriptor on POSIX systems, a HANDLE on Windows.
#pragma once

namespace platform {

#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle kNoNativeHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoNativeHandle = -1;
#endif

// Closes the handle when it is one and makes it kNoNativeHandle.
void close_native_handle(NativeHandle& handle);

}  // namespace platform
