#include <string>

#include "platform/process.hpp"
#include "vesk/commands.hpp"
#include "vesk/delivery.hpp"
#include "vesk/files.hpp"
#include "vesk/paths.hpp"
#include "vesk/store.hpp"

namespace vesk {

int run_poll_once(const PollCommand& command) {
  auto paths = state_paths();
  if (!paths) {
    complain("poll", paths.error());
    return kExitFailure;
  }
  std::filesystem::path database = paths.value().database();
  if (!path_exists(database))
    return kExitOk;  // nothing was ever sent
  auto store = Store::open(database, Store::OpenMode::ExistingOnly);
  if (!store) {
    complain("poll", store.error());
    return kExitFailure;
  }
  auto delivered = deliver_pending(store.value(), command.channel,
                                   "poll:" + std::to_string(platform::current_process_id()));
  if (!delivered) {
    complain("poll", delivered.error());
    return kExitFailure;
  }
  if (delivered.value().output_closed) {
    complain("poll", "standard output closed; undelivered messages were kept");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace vesk
