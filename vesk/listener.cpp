#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "vesk/commands.hpp"
#include "vesk/delivery.hpp"
#include "vesk/files.hpp"
#include "vesk/live_agent_ids.hpp"
#include "vesk/session_id.hpp"
#include "vesk/state.hpp"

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

// A listener's session once it is announced: the state it lives in, the
// session's id and the claimer name its deliveries carry.
struct Listening {
  StatePaths paths;
  Store store;
  std::string session_id;
  std::string claimer;
};

// Opens the state (the database first: a state that cannot be opened leaves
// nothing behind), makes the channel's directory, creates the session and
// announces it in the channel's info file. Complains and returns nothing
// when any step fails.
std::optional<Listening> start_session(const PollCommand& command) {
  auto state = open_state(Store::OpenMode::CreateIfMissing);
  if (!state) {
    complain("poll", state.error());
    return std::nullopt;
  }
  const StatePaths& paths = state.value().paths;
  Store& store = *state.value().store;
  if (Status made = make_directories(paths.channel_dir(command.channel)); !made) {
    complain("poll", made.error());
    return std::nullopt;
  }

  platform::catch_stop_requests();
  std::string session_id = new_session_id();
  if (Status created =
          store.create_session(session_id, command.channel, platform::current_process_id());
      !created) {
    complain("poll", created.error());
    return std::nullopt;
  }
  if (Status written =
          write_file_atomically(paths.info_file(command.channel),
                                info_json(session_id, command.channel), /*durable=*/false);
      !written) {
    complain("poll", written.error());
    (void)store.end_session(session_id);
    return std::nullopt;
  }
  std::string claimer = "listener:" + session_id;
  return Listening{paths, std::move(store), std::move(session_id), std::move(claimer)};
}

// --setup: the session registered as a live agent id. The stream matters
// more than the registration, so a failure is only reported.
void register_session(const std::string& session_id) {
  auto home = user_home();
  Status registered =
      home ? register_live_agent_id(home.value(), session_id) : Status(home.error());
  if (!registered)
    complain("poll", "--setup: " + registered.error().message);
}

enum class PulseResult { Delivered, Trouble, OutputClosed };

// One pulse: the channel's undelivered messages claimed and printed. A run
// of failures is reported once (`reported_trouble` remembers it), so lasting
// trouble cannot fill a standard error pipe that nobody reads.
PulseResult pulse(Listening& listening, const std::string& channel, bool& reported_trouble) {
  auto delivered = deliver_pending(listening.store, channel, listening.claimer);
  if (!delivered) {
    if (!reported_trouble)
      complain("poll", delivered.error());
    reported_trouble = true;
    return PulseResult::Trouble;
  }
  reported_trouble = false;
  if (delivered.value().output_closed) {
    complain("poll", "standard output closed; ending (undelivered messages were kept)");
    return PulseResult::OutputClosed;
  }
  return PulseResult::Delivered;
}

enum class ListenEnd { Stopped, OutputClosed, StateGone };

// Pulses until the listener is told to stop, its output closes or its state
// directory vanishes; between pulses it looks for a stop every control
// interval.
ListenEnd listen(Listening& listening, const PollCommand& command) {
  const std::filesystem::path database = listening.paths.database();
  const auto control_interval = std::min(command.pulse_interval, kControlInterval);
  bool reported_trouble = false;
  auto next_pulse = std::chrono::steady_clock::now();
  for (;;) {
    const Control control = look_for_stop(listening.store, listening.session_id, database);
    if (control == Control::Vanished) {
      complain("poll", "state directory " + shown(listening.paths.root) + " is gone; ending");
      return ListenEnd::StateGone;
    }
    if (control == Control::Stop)
      return ListenEnd::Stopped;

    if (std::chrono::steady_clock::now() >= next_pulse) {
      next_pulse = std::chrono::steady_clock::now() + command.pulse_interval;
      if (pulse(listening, command.channel, reported_trouble) == PulseResult::OutputClosed)
        return ListenEnd::OutputClosed;
    }
    auto until_pulse = next_pulse - std::chrono::steady_clock::now();
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until_pulse, control_interval));
  }
}

}  // namespace

int run_listener(const PollCommand& command) {
  std::optional<Listening> listening = start_session(command);
  if (!listening)
    return kExitFailure;
  if (command.setup)
    register_session(listening->session_id);

  const ListenEnd end = listen(*listening, command);
  // A vanished state has nowhere left to record the session's end.
  if (end == ListenEnd::StateGone)
    return kExitFailure;
  if (Status ended = listening->store.end_session(listening->session_id); !ended) {
    complain("poll", ended.error());
    return kExitFailure;
  }
  return end == ListenEnd::OutputClosed ? kExitFailure : kExitOk;
}

}  // namespace vesk
