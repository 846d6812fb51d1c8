// A process told apart from every later process that is given its id: the
// id together with the moment the process started.
#pragma once

#include <cstdint>

namespace platform {

struct ProcessIdentity {
  std::uint32_t pid = 0;
  // When the process started, in the system's own units: comparable only
  // with other start times read on the same machine. 0 when the system
  // would not say; only the id is compared then.
  std::uint64_t start_time = 0;

  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// The id of the running process.
std::uint32_t current_process_id();

// The identity of the running process.
ProcessIdentity current_process_identity();

// True only when the system says that the process has ended: no process has
// its id, the one that has it started at another moment (the id was given
// again), or it has ended and only waits for its parent to collect it. A
// process that this one may not look at counts as running.
bool process_has_ended(const ProcessIdentity& identity);

}  // namespace platform
