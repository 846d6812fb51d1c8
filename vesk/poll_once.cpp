/*
 * Delivers what is pending on one channel and exits, without waiting for more. A store that does
 * not exist yet counts as success with nothing to print.
 */
#include <string>

#include "platform/process_identity.hpp"
#include "vesk/commands.hpp"
#include "vesk/delivery.hpp"
#include "vesk/state.hpp"

namespace vesk {

int run_poll_once(const PollCommand& command) {
  auto state = open_state(Store::OpenMode::ExistingOnly);
  if (!state) {
    complain("poll", state.error());
    return kExitFailure;
  }
  if (!state.value().store)
    return kExitOk;  // nothing was ever sent
  Store& store = *state.value().store;
  // Messages are stored under the channel's first spelling and matched exactly, so a name typed in
  // another case must be translated before delivery.
  auto channel = store.channel_spelling(command.channel);
  if (!channel) {
    complain("poll", channel.error());
    return kExitFailure;
  }
  Deliverer deliverer(store,
                      this_process("poll:" + std::to_string(platform::current_process_id())));
  auto delivered = deliverer.deliver(channel.value());
  if (!delivered) {
    complain("poll", delivered.error());
    return kExitFailure;
  }
  // A closed output arrives as a successful result, so it needs its own check to end in a failure
  // exit.
  if (delivered.value().output_closed) {
    complain("poll", "standard output closed; undelivered messages were kept");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace vesk
