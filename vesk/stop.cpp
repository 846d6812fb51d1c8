/*
 * Asks a channel's listeners to stop through the store, then polls their session records until all
 * have ended or the patience runs out. No signal is sent to a process: the request is a flag in
 * the database.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_identity.hpp"
#include "vesk/commands.hpp"
#include "vesk/state.hpp"

namespace vesk {
namespace {

constexpr std::chrono::seconds kStopPatience{10};
constexpr std::chrono::milliseconds kStopPoll{10};

}  // namespace

int run_stop(const StopCommand& command) {
  auto opened = open_state(Store::OpenMode::ExistingOnly);
  if (!opened) {
    complain("stop", opened.error());
    return kExitFailure;
  }
  if (!opened.value().store)
    return kExitOk;  // nothing ever listened here
  Store& store = *opened.value().store;
  auto requested = store.request_stop(command.channel);
  if (!requested) {
    complain("stop", requested.error());
    return kExitFailure;
  }
  // These are the sessions that were running when the request was made; one that starts later is
  // not waited for.
  std::vector<LiveSession> waiting = std::move(requested).value();
  auto deadline = std::chrono::steady_clock::now() + kStopPatience;
  for (;;) {
    std::vector<LiveSession> still;
    for (const LiveSession& session : waiting) {
      auto state = store.session_state(session.id);
      if (!state) {
        complain("stop", state.error());
        return kExitFailure;
      }
      // A session with no record counts as ended, since there is nothing left to wait for.
      if (!state.value() || state.value()->ended)
        continue;
      // A listener killed before it could record its end never will; its
      // process having ended is the end then.
      if (platform::process_has_ended(session.process)) {
        if (Status ended = store.end_session(session.id); !ended) {
          complain("stop", ended.error());
          return kExitFailure;
        }
        continue;
      }
      still.push_back(session);
    }
    // Only sessions still running are asked about again, so the list never grows.
    waiting = std::move(still);
    if (waiting.empty())
      return kExitOk;
    // Checked after a full pass, so sessions that ended during the last sleep still count as
    // stopped.
    if (std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(kStopPoll);
  }
  // What remains is named by process id, such as "12, 34", so the user can find those processes.
  // Their stop requests stay recorded after this failure.
  std::string pids;
  for (const LiveSession& session : waiting) {
    if (!pids.empty())
      pids += ", ";
    pids += std::to_string(session.process.pid);
  }
  complain("stop", "listener(s) of channel '" + command.channel + "' still running after " +
                       std::to_string(kStopPatience.count()) + " s (pid " + pids + ")");
  return kExitFailure;
}

}  // namespace vesk
