/*
 * Moves bytes through pipe descriptors and waits on up to two outputs at once with poll. A watch
 * is filled by add; then arm and wait_and_read take turns until arm reports that no output is
 * open. Each round reads at most one buffer from each ready output, and a read of 0 bytes marks
 * that output closed. An interrupted read or write is retried, while an interrupted poll returns
 * with nothing taken, so the caller can check its deadline again.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/pipe.hpp"
#include "platform/process_steps.hpp"
#include "platform/stdio_setup.hpp"

namespace platform {

OsResult<std::size_t> PipeReader::read(char* buffer, std::size_t size) {
  if (!handle_.is_open())
    return os_error_from_errno(EBADF);
  for (;;) {
    const ssize_t n = ::read(handle_.get(), buffer, size);
    if (n >= 0)
      return static_cast<std::size_t>(n);
    if (errno != EINTR)
      return os_error_from_errno(errno);
  }
}

OsResult<void> PipeWriter::write_all(std::string_view bytes) {
  prepare_standard_streams();
  if (!handle_.is_open())
    return os_error_from_errno(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return os_error_from_errno(errno);
    }
    // A write may take only part: if 60 of 100 bytes went out, the last 40 go round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace steps {

// Both ends close at an exec: the child gets its end as a standard
// descriptor, which stays open (spawn's dup2).
OsResult<PipeEnds> make_pipe(bool parent_reads) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return os_error_from_errno(errno);
  PipeEnds ends;
  ends.parent.reset(fds[parent_reads ? 0 : 1]);
  ends.child.reset(fds[parent_reads ? 1 : 0]);
  return ends;
}

// Holds two slots, so add may be called at most twice. Readers and sinks are borrowed and must
// outlive the watch.
struct OutputWatch::State {
  PipeReader* readers[2] = {nullptr, nullptr};
  std::string* sinks[2] = {nullptr, nullptr};
  bool open[2] = {false, false};
  int count = 0;
};

OutputWatch::OutputWatch() : state_(std::make_unique<State>()) {}
OutputWatch::~OutputWatch() = default;

OsResult<void> OutputWatch::add(PipeReader& reader, std::string& into) {
  State& s = *state_;
  s.readers[s.count] = &reader;
  s.sinks[s.count] = &into;
  s.open[s.count] = true;
  ++s.count;
  return {};
}

// poll needs nothing readied beforehand.
OsResult<bool> OutputWatch::arm() {
  return state_->open[0] || state_->open[1];
}

OsResult<void> OutputWatch::wait_and_read(std::optional<std::chrono::milliseconds> wait) {
  State& s = *state_;
  pollfd fds[2];
  int index_of[2];
  nfds_t count = 0;
  for (int i = 0; i < s.count; ++i) {
    if (!s.open[i])
      continue;
    fds[count] = pollfd{s.readers[i]->native_handle(), POLLIN, 0};
    // Closed outputs are left out, so positions shift: with only output 1 open, fds[0] belongs to
    // it and index_of[0] is 1.
    index_of[count++] = i;
  }
  // poll takes an int: no limit becomes -1, which waits forever, and a longer wait is cut to
  // INT_MAX.
  const int wait_ms = !wait                     ? -1
                      : wait->count() > INT_MAX ? INT_MAX
                                                : static_cast<int>(wait->count());
  const int ready = ::poll(fds, count, wait_ms);
  if (ready < 0) {
    if (errno == EINTR)
      return {};
    return os_error_from_errno(errno);
  }
  char buffer[8192];
  for (nfds_t k = 0; ready > 0 && k < count; ++k) {
    if (fds[k].revents == 0)
      continue;
    const int i = index_of[k];
    if (fds[k].revents & POLLNVAL)
      return os_error_from_errno(EBADF);
    // A hang-up without POLLIN is read too: that read returns the 0 which closes the output.
    auto n = s.readers[i]->read(buffer, sizeof buffer);
    if (!n)
      return n.error();
    if (n.value() == 0) {
      s.open[i] = false;
    } else {
      s.sinks[i]->append(buffer, n.value());
    }
  }
  return {};
}

}  // namespace steps

}  // namespace platform
