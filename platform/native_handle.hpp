// The system's handle of an open pipe or file, opaque outside the platform
// layer: a file descriptor on POSIX systems, a HANDLE on Windows.
#pragma once

#include <utility>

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

// A handle this code owns: closed when it goes, unless released first.
// Move-only.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(NativeHandle handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { close_native_handle(handle_); }

  bool is_open() const { return handle_ != kNoNativeHandle; }
  NativeHandle get() const { return handle_; }
  // Hands the handle over; this one then holds none.
  NativeHandle release() { return std::exchange(handle_, kNoNativeHandle); }
  // Closes the handle held, if any, and holds `handle` instead.
  void reset(NativeHandle handle = kNoNativeHandle) {
    close_native_handle(handle_);
    handle_ = handle;
  }

 private:
  NativeHandle handle_ = kNoNativeHandle;
};

}  // namespace platform
