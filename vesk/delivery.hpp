// Delivering a channel's pending messages: claim first, then print. A claim
// commits before anything is printed, so a message that two delivery paths
// compete for is printed by the one whose claim went through, and only there.
#pragma once

#include <cstddef>
#include <string_view>

#include "vesk/error.hpp"
#include "vesk/store.hpp"

namespace vesk {

struct Delivery {
  // Standard output failed (its reader went away); the messages that could
  // not be printed were given back for another delivery path.
  bool output_closed = false;
};

// Claims the channel's pending messages for `claimer` and prints each as one
// line on standard output, flushed at once.
Result<Delivery> deliver_pending(Store& store, std::string_view channel, std::string_view claimer);

}  // namespace vesk
