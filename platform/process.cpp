// Starting children as every system does it, over the steps of each
// (process_steps.hpp).
#include "platform/process.hpp"

#include "platform/process_steps.hpp"
#include "platform/stdio_setup.hpp"

namespace platform {

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    stdin_pipe = std::move(other.stdin_pipe);
    stdout_pipe = std::move(other.stdout_pipe);
    stderr_pipe = std::move(other.stderr_pipe);
    pid_ = std::exchange(other.pid_, -1);
    process_ = std::move(other.process_);
    status_ = other.status_;
  }
  return *this;
}

namespace {

// What the child gets as one standard stream, and the parent's end of it
// when it is a pipe.
OsResult<steps::PipeEnds> stream_ends(int index, Stdio mode) {
  // The child reads its input and writes its outputs.
  if (mode == Stdio::Pipe)
    return steps::make_pipe(/*parent_reads=*/index != 0);
  auto given = mode == Stdio::Null ? steps::open_null_device(/*for_reading=*/index == 0)
                                   : steps::inherited_stream(index);
  if (!given)
    return given.error();
  steps::PipeEnds ends;
  ends.child = std::move(given.value());
  return ends;
}

}  // namespace

OsResult<Child> spawn(const Command& command) {
  prepare_standard_streams();
  const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  steps::PipeEnds ends[3];
  NativeHandle streams[3];
  for (int i = 0; i < 3; ++i) {
    auto made = stream_ends(i, modes[i]);
    if (!made)
      return made.error();
    ends[i] = std::move(made.value());
    streams[i] = ends[i].child.get();
  }
  auto started = steps::start_process(command, streams);
  if (!started)
    return started.error();

  Child child;
  child.pid_ = started.value().id;
  child.process_ = std::move(started.value().handle);
  if (modes[0] == Stdio::Pipe)
    child.stdin_pipe.emplace(ends[0].parent.release());
  if (modes[1] == Stdio::Pipe)
    child.stdout_pipe.emplace(ends[1].parent.release());
  if (modes[2] == Stdio::Pipe)
    child.stderr_pipe.emplace(ends[2].parent.release());
  // The child's ends close here: only the child holds them now, so the
  // outputs end when the child (and its heirs) close them.
  return child;
}

}  // namespace platform
