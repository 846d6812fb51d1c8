#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_identity.hpp"
#include "platform/home_directory.hpp"
#include "platform/output_reader.hpp"
#include "platform/process_identity.hpp"
#include "platform/stop_request.hpp"
#include "vesk/commands.hpp"
#include "vesk/delivery.hpp"
#include "vesk/files.hpp"
#include "vesk/live_agent_ids.hpp"
#include "vesk/session_id.hpp"
#include "vesk/state.hpp"

namespace vesk {
namespace {

// How often the listener looks for a stop request, a signal, a vanished
// directory or a reader that went away, whatever its pulse: so `stop`
// returns promptly even for a listener with a long pulse.
constexpr std::chrono::milliseconds kControlInterval{50};

// A place the listener lives in, as it was when the listener started.
// Removed, or replaced by another file of the same name, it ends the
// listener: a test's sandbox cleaned up under it, say. The listener never
// makes it again.
struct Watched {
  std::filesystem::path path;
  platform::FileIdentity identity;
  // Whether the session's end can still be recorded once this is gone.
  bool holds_the_store = false;
};

bool is_gone(const Watched& watched) {
  auto now = platform::file_identity(watched.path);
  if (now)
    return now.value() != watched.identity;
  const std::error_code code = now.error().code;
  // Other trouble looking (a moment without access rights) decides nothing.
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

std::string info_json(const std::string& session_id, const std::string& channel) {
  nlohmann::json info = {{"session_id", session_id},
                         {"channel", channel},
                         {"pid", static_cast<std::int64_t>(platform::current_process_id())}};
  return info.dump() + "\n";
}

// A listener's session once it is announced: the state it lives in, the
// session's id, the channel under its first spelling, and the places whose
// removal ends it.
struct Listening {
  StatePaths paths;
  Store store;
  std::string session_id;
  std::string channel;
  std::vector<Watched> watched;
};

Result<std::vector<Watched>> places_to_watch(const StatePaths& paths, const std::string& channel) {
  std::vector<Watched> watched;
  auto watch = [&](const std::filesystem::path& path, bool holds_the_store) -> Status {
    auto identity = platform::file_identity(path);
    if (!identity)
      return Error{"cannot look at " + shown(path) + ": " + identity.error().description};
    watched.push_back(Watched{path, identity.value(), holds_the_store});
    return {};
  };
  // The home is watched only when there is one: the state may live
  // elsewhere ($ZAF_HOME) with no home set at all.
  if (auto home = platform::home_directory()) {
    if (auto present = path_exists(*home); present && present.value()) {
      if (Status done = watch(*home, false); !done)
        return done.error();
    }
  }
  for (const auto& [path, holds_the_store] :
       {std::pair{paths.root, true}, std::pair{paths.database(), true},
        std::pair{paths.channel_dir(channel), false}}) {
    if (Status done = watch(path, holds_the_store); !done)
      return done.error();
  }
  return watched;
}

// Opens the state (the database first: a state that cannot be opened leaves
// nothing behind), creates the session, makes the channel's directory and
// announces the session in the channel's info file. Nothing here waits for
// a disk but a new database's first page: the info file is there as soon as
// the session can be found. Complains and returns nothing when any step
// fails.
std::optional<Listening> start_session(const PollCommand& command) {
  auto state = open_state(Store::OpenMode::CreateIfMissing);
  if (!state) {
    complain("poll", state.error());
    return std::nullopt;
  }
  const StatePaths& paths = state.value().paths;
  Store& store = *state.value().store;

  platform::catch_stop_requests();
  std::string session_id = new_session_id();
  auto channel =
      store.create_session(session_id, command.channel, platform::current_process_identity());
  if (!channel) {
    complain("poll", channel.error());
    return std::nullopt;
  }
  auto fail = [&](const Error& error) {
    complain("poll", error);
    (void)store.end_session(session_id);
    return std::nullopt;
  };
  // The channel's directory under the spelling first used, so that names
  // differing in case share it on every file system.
  for (const std::filesystem::path& dir :
       {paths.channels_dir(), paths.channel_dir(channel.value())}) {
    if (Status made = make_directory(dir); !made)
      return fail(made.error());
    if (Status tightened = make_private(dir); !tightened)
      return fail(tightened.error());
  }
  // What the listener watches is known before the info file announces it:
  // whoever sees that file may remove the state at once (a test cleaning
  // up), and that must read as a place gone, not as a failed start.
  auto watched = places_to_watch(paths, channel.value());
  if (!watched)
    return fail(watched.error());
  if (Status written =
          write_file_atomically(paths.info_file(channel.value()),
                                info_json(session_id, channel.value()), /*durable=*/false);
      !written) {
    return fail(written.error());
  }
  return Listening{paths, std::move(store), std::move(session_id), std::move(channel).value(),
                   std::move(watched).value()};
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

enum class ListenEnd { Stopped, OutputClosed, PlaceGone, StoreGone };

// What the listener must do now, short of a pulse.
std::optional<ListenEnd> look_for_an_end(Listening& listening) {
  if (platform::stop_requested())
    return ListenEnd::Stopped;
  for (const Watched& watched : listening.watched) {
    if (is_gone(watched)) {
      complain("poll", shown(watched.path) + " is gone; ending");
      return watched.holds_the_store ? ListenEnd::StoreGone : ListenEnd::PlaceGone;
    }
  }
  // Nobody reads the lines any more: waiting for a message to find that out
  // would claim it for nothing.
  if (platform::standard_output_reader_gone()) {
    complain("poll", "standard output closed; ending");
    return ListenEnd::OutputClosed;
  }
  auto state = listening.store.session_state(listening.session_id);
  if (!state)
    return std::nullopt;  // a busy moment; the next look decides
  if (!state.value() || state.value()->stop_requested || state.value()->ended)
    return ListenEnd::Stopped;
  return std::nullopt;
}

// One pulse: the channel's undelivered messages claimed and printed. A run
// of failures is reported once (`reported_trouble` remembers it), so lasting
// trouble cannot fill a standard error pipe that nobody reads.
std::optional<ListenEnd> pulse(Deliverer& deliverer, const std::string& channel,
                               bool& reported_trouble) {
  auto delivered = deliverer.deliver(channel);
  if (!delivered) {
    if (!reported_trouble)
      complain("poll", delivered.error());
    reported_trouble = true;
    return std::nullopt;
  }
  reported_trouble = false;
  if (delivered.value().output_closed) {
    complain("poll", "standard output closed; ending (undelivered messages were kept)");
    return ListenEnd::OutputClosed;
  }
  return std::nullopt;
}

// Pulses until the listener is told to stop, its output's reader goes or a
// place it lives in vanishes; between pulses it looks for those every
// control interval.
ListenEnd listen(Listening& listening, Deliverer& deliverer, const PollCommand& command) {
  const auto control_interval = std::min(command.pulse_interval, kControlInterval);
  bool reported_trouble = false;
  auto next_pulse = std::chrono::steady_clock::now();
  for (;;) {
    if (std::optional<ListenEnd> end = look_for_an_end(listening))
      return *end;
    if (std::chrono::steady_clock::now() >= next_pulse) {
      next_pulse = std::chrono::steady_clock::now() + command.pulse_interval;
      if (std::optional<ListenEnd> end = pulse(deliverer, listening.channel, reported_trouble))
        return *end;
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

  Deliverer deliverer(listening->store, this_process("listener:" + listening->session_id));
  const ListenEnd end = listen(*listening, deliverer, command);
  // A store that vanished has nowhere left to record anything.
  if (end == ListenEnd::StoreGone)
    return kExitFailure;
  if (Status settled = deliverer.settle(); !settled)
    complain("poll", settled.error());
  if (Status ended = listening->store.end_session(listening->session_id); !ended) {
    complain("poll", ended.error());
    return kExitFailure;
  }
  return end == ListenEnd::Stopped ? kExitOk : kExitFailure;
}

}  // namespace vesk
