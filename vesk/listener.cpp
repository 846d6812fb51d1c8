#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "vesk/commands.hpp"
#include "vesk/delivery.hpp"
#include "vesk/files.hpp"
#include "vesk/live_agent_ids.hpp"
#include "vesk/paths.hpp"
#include "vesk/session_id.hpp"
#include "vesk/store.hpp"

namespace vesk {
namespace {

// How often the listener looks for a stop request, a signal or a vanished
// state directory, whatever its pulse: so `stop` returns promptly even for a
// listener with a long pulse.
constexpr std::chrono::milliseconds kControlInterval{50};

enum class Control { Continue, Stop, Vanished };

Control look_for_stop(Store& store, const std::string& session_id,
                      const std::filesystem::path& database) {
  if (platform::stop_requested())
    return Control::Stop;
  // A removed state directory (a test's sandbox cleaned up under us) ends the
  // listener, so none is left running forever.
  if (!path_exists(database))
    return Control::Vanished;
  auto state = store.session_state(session_id);
  if (!state)
    return Control::Continue;  // a busy moment; the next look decides
  if (!state.value() || state.value()->stop_requested || state.value()->ended) {
    return Control::Stop;
  }
  return Control::Continue;
}

std::string info_json(const std::string& session_id, const std::string& channel) {
  nlohmann::json info = {{"session_id", session_id},
                         {"channel", channel},
                         {"pid", static_cast<std::int64_t>(platform::current_process_id())}};
  return info.dump() + "\n";
}

}  // namespace

int run_listener(const PollCommand& command) {
  auto paths = state_paths();
  if (!paths) {
    complain("poll", paths.error());
    return kExitFailure;
  }
  // The database first: a state that cannot be opened leaves nothing behind.
  if (Status made = make_directories(paths.value().root); !made) {
    complain("poll", made.error());
    return kExitFailure;
  }
  std::filesystem::path database = paths.value().database();
  auto opened = Store::open(database, Store::OpenMode::CreateIfMissing);
  if (!opened) {
    complain("poll", opened.error());
    return kExitFailure;
  }
  std::filesystem::path channel_dir = paths.value().channel_dir(command.channel);
  if (Status made = make_directories(channel_dir); !made) {
    complain("poll", made.error());
    return kExitFailure;
  }
  Store& store = opened.value();

  platform::catch_stop_requests();
  std::string session_id = new_session_id();
  if (Status created =
          store.create_session(session_id, command.channel, platform::current_process_id());
      !created) {
    complain("poll", created.error());
    return kExitFailure;
  }
  if (Status written = write_file_atomically(paths.value().info_file(command.channel),
                                             info_json(session_id, command.channel),
                                             /*durable=*/false);
      !written) {
    complain("poll", written.error());
    (void)store.end_session(session_id);
    return kExitFailure;
  }
  if (command.setup) {
    auto home = user_home();
    Status registered =
        home ? register_live_agent_id(home.value(), session_id) : Status(home.error());
    // The stream matters more than the registration: keep listening.
    if (!registered)
      complain("poll", "--setup: " + registered.error().message);
  }

  const std::string claimer = "listener:" + session_id;
  const auto control_interval =
      std::min(command.pulse_interval, std::chrono::milliseconds(kControlInterval));
  bool reported_trouble = false;
  int exit_status = kExitOk;
  auto next_pulse = std::chrono::steady_clock::now();
  for (;;) {
    Control control = look_for_stop(store, session_id, database);
    if (control == Control::Vanished) {
      complain("poll", "state directory " + shown(paths.value().root) + " is gone; ending");
      return kExitFailure;
    }
    if (control == Control::Stop)
      break;

    if (std::chrono::steady_clock::now() >= next_pulse) {
      next_pulse = std::chrono::steady_clock::now() + command.pulse_interval;
      auto delivered = deliver_pending(store, command.channel, claimer);
      if (!delivered) {
        // A run of failures is reported once, so lasting trouble cannot fill
        // a standard error pipe that nobody reads.
        if (!reported_trouble)
          complain("poll", delivered.error());
        reported_trouble = true;
      } else {
        reported_trouble = false;
        if (delivered.value().output_closed) {
          complain("poll", "standard output closed; ending (undelivered messages were kept)");
          exit_status = kExitFailure;
          break;
        }
      }
    }
    auto until_pulse = next_pulse - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until_pulse, control_interval));
  }
  if (Status ended = store.end_session(session_id); !ended) {
    complain("poll", ended.error());
    return kExitFailure;
  }
  return exit_status;
}

}  // namespace vesk
