// Pipes to and from child processes: reading, writing, and reading two
// outputs at once to their ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"

namespace platform {

// The read end of a pipe from a child. Move-only; closes on destruction.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(NativeHandle handle) : handle_(handle) {}

  bool is_open() const { return handle_.is_open(); }
  NativeHandle native_handle() const { return handle_.get(); }
  // Reads at most `size` bytes; 0 means end of the output.
  OsResult<std::size_t> read(char* buffer, std::size_t size);
  // Reads to the end. With a timeout, an output that has not ended by then
  // is an error with code std::errc::timed_out.
  OsResult<std::string> read_to_end(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  void close() { handle_.reset(); }

 private:
  OwnedHandle handle_;
};

// The write end of a pipe to a child. Move-only; closes on destruction.
class PipeWriter {
 public:
  PipeWriter() = default;
  explicit PipeWriter(NativeHandle handle) : handle_(handle) {}

  bool is_open() const { return handle_.is_open(); }
  // Writes every byte or fails; a reader that has gone away is an error
  // (broken pipe), never a signal.
  OsResult<void> write_all(std::string_view bytes);
  void close() { handle_.reset(); }

 private:
  OwnedHandle handle_;
};

// Reads two outputs to their ends at the same time, so a child that floods
// one of them never stalls on it while the other is being read. A missing
// (null) reader counts as an empty output. With a timeout, outputs that have
// not both ended by then are an error with code std::errc::timed_out.
struct BothOutputs {
  std::string out;
  std::string err;
};
OsResult<BothOutputs> read_both_to_end(
    PipeReader* out, PipeReader* err,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Reads `reader` to its end on a background thread of its own and throws
// the bytes away, so a child never stalls on an output nobody wants.
void discard_in_background(PipeReader reader);

}  // namespace platform
