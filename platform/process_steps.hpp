// The steps that reading pipes and starting children take on each system,
// for pipe.cpp and process.cpp, which write the rest once over them. Each
// is defined in pipe_posix.cpp or pipe_windows.cpp, process_posix.cpp or
// process_windows.cpp. Private to the platform layer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/pipe.hpp"
#include "platform/process.hpp"

namespace platform::steps {

// ---- Pipes -------------------------------------------------------------------

// Both ends of a new pipe. The parent's end is never inherited; the
// child's end is one a child can be given as a standard stream.
struct PipeEnds {
  OwnedHandle parent;
  OwnedHandle child;
};
OsResult<PipeEnds> make_pipe(bool parent_reads);

// Up to two outputs read at once, each appended to a string of its own.
class OutputWatch {
 public:
  OutputWatch();
  ~OutputWatch();
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

  // Reads `reader`, which is open, into `into` from now on.
  OsResult<void> add(PipeReader& reader, std::string& into);
  // Readies every output still open to be waited for; false once all
  // have ended.
  OsResult<bool> arm();
  // Waits at most `wait` (none: for as long as it takes) for bytes or the
  // end of an armed output, and takes what came. Returning with nothing
  // taken when the wait runs out is no error.
  OsResult<void> wait_and_read(std::optional<std::chrono::milliseconds> wait);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---- Children ----------------------------------------------------------------

// What a child gets as standard stream `index` (0 to 2) when it inherits
// it: none where the child keeps what it finds at its start (POSIX), a
// copy it can inherit where the streams are handed over (Windows).
OsResult<OwnedHandle> inherited_stream(int index);
OsResult<OwnedHandle> open_null_device(bool for_reading);

struct StartedProcess {
  std::int64_t id = -1;
  // Where the system names processes by handle (Windows).
  OwnedHandle handle;
};
// Starts `command`'s program with `streams` as its standard input, output
// and error (kNoNativeHandle: what this process has).
OsResult<StartedProcess> start_process(const Command& command, const NativeHandle streams[3]);

}  // namespace platform::steps
