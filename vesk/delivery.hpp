// Delivering a channel's pending messages: claim, print, mark. A claim
// commits before anything is printed, so a message that two delivery paths
// compete for is printed by the one whose claim went through, and only
// there. Once its line is written and flushed the message is marked
// delivered; a claim whose process ends unmarked goes back to pending (see
// Store::claim_pending), so a consumer killed at any moment loses nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "vesk/error.hpp"
#include "vesk/store.hpp"

namespace vesk {

struct Delivery {
  // Standard output failed (its reader went away); the messages that could
  // not be printed were given back for another delivery path.
  bool output_closed = false;
};

// One process's delivery path. It keeps what it has claimed but not yet
// printed, and what it has printed but could not mark yet, so that a
// listener picks up where a failed round left off.
class Deliverer {
 public:
  Deliverer(Store& store, Claimer claimer) : store_(store), claimer_(std::move(claimer)) {}

  // Claims the channel's pending messages (the channel in its first
  // spelling) and prints each as one line on standard output, flushed at
  // once, until none is left.
  Result<Delivery> deliver(std::string_view channel);
  // Writes the marks a failed round left, if any: the last chance before the
  // process ends and its printed lines would be claimed again.
  Status settle();

 private:
  Status mark(std::int64_t printed);

  Store& store_;
  Claimer claimer_;
  std::deque<Message> unprinted_;
  std::vector<std::int64_t> unmarked_;
};

// The claimer of this process for a delivery path named `name`.
Claimer this_process(std::string name);

}  // namespace vesk
