#include "vesk/delivery.hpp"

#include <cstdio>
#include <vector>

#include "platform/console_text.hpp"
#include "vesk/message_line.hpp"

namespace vesk {
namespace {

constexpr int kClaimBatch = 500;

bool print_line(const std::string& line) {
  if (!platform::write_text(stdout, line))
    return false;
  return std::fflush(stdout) == 0;
}

}  // namespace

Claimer this_process(std::string name) {
  return Claimer{std::move(name), platform::current_process_identity()};
}

Status Deliverer::mark(std::int64_t printed) {
  unmarked_.push_back(printed);
  if (Status marked = store_.mark_delivered(unmarked_, claimer_); !marked)
    return marked;
  unmarked_.clear();
  return {};
}

Status Deliverer::settle() {
  if (unmarked_.empty())
    return {};
  if (Status marked = store_.mark_delivered(unmarked_, claimer_); !marked)
    return marked;
  unmarked_.clear();
  return {};
}

Result<Delivery> Deliverer::deliver(std::string_view channel) {
  Delivery delivery;
  // Marks a failed round could not write come first: until they are
  // written, these lines could be claimed again once this process ends.
  if (Status settled = settle(); !settled)
    return settled.error();
  for (;;) {
    if (unprinted_.empty()) {
      auto claimed = store_.claim_pending(channel, claimer_, kClaimBatch);
      if (!claimed)
        return claimed.error();
      if (claimed.value().empty())
        return delivery;
      unprinted_.assign(std::make_move_iterator(claimed.value().begin()),
                        std::make_move_iterator(claimed.value().end()));
    }
    while (!unprinted_.empty()) {
      if (!print_line(message_line(unprinted_.front()))) {
        std::vector<std::int64_t> unprinted;
        for (const Message& message : unprinted_)
          unprinted.push_back(message.id);
        if (Status released = store_.release_claims(unprinted, claimer_); !released)
          return released.error();
        unprinted_.clear();
        delivery.output_closed = true;
        return delivery;
      }
      // One mark per line keeps the moment in which a crash can repeat a
      // line as short as one commit; commits are not synced (see
      // Store::configure()), so this costs a write to the log, not a sync.
      const std::int64_t printed = unprinted_.front().id;
      unprinted_.pop_front();
      if (Status marked = mark(printed); !marked)
        return marked.error();
    }
  }
}

}  // namespace vesk
