// The parts of child processes that read the same on every system.
#include <thread>

#include "platform/process.hpp"

namespace platform {

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoNativeHandle);
  }
  return *this;
}

void PipeReader::close() {
  close_native_handle(handle_);
}

PipeWriter& PipeWriter::operator=(PipeWriter&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoNativeHandle);
  }
  return *this;
}

void PipeWriter::close() {
  close_native_handle(handle_);
}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    release_process();
    stdin_pipe = std::move(other.stdin_pipe);
    stdout_pipe = std::move(other.stdout_pipe);
    stderr_pipe = std::move(other.stderr_pipe);
    pid_ = std::exchange(other.pid_, -1);
    process_ = std::exchange(other.process_, kNoNativeHandle);
    status_ = other.status_;
  }
  return *this;
}

Child::~Child() {
  release_process();
}

OsResult<std::string> PipeReader::read_to_end(std::optional<std::chrono::milliseconds> timeout) {
  auto both = read_both_to_end(this, nullptr, timeout);
  if (!both)
    return both.error();
  return std::move(both.value().out);
}

void discard_in_background(PipeReader reader) {
  try {
    std::thread([r = std::move(reader)]() mutable {
      char buffer[8192];
      for (;;) {
        auto n = r.read(buffer, sizeof buffer);
        if (!n || n.value() == 0)
          return;
      }
    }).detach();
  } catch (...) {
    // No thread to drain it: closing the pipe at least keeps the writer
    // from blocking (it gets a broken pipe instead).
  }
}

}  // namespace platform
