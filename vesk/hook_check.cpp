/*
 * Delivers a session's pending messages once, for a hook. Candidate session ids are gathered from
 * standard input and the environment, an existing state is opened, and the first id the store
 * knows decides the channel to deliver. Trouble is reported on standard error while the exit
 * status stays 0.
 */
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/input_terminal.hpp"
#include "vesk/commands.hpp"
#include "vesk/delivery.hpp"
#include "vesk/files.hpp"
#include "vesk/message_line.hpp"
#include "vesk/state.hpp"

namespace vesk {
namespace {

constexpr std::size_t kMaxHookInputBytes = 1024 * 1024;

// The session ids to try, best first: the one in the hook's JSON input, then
// VESK_SESSION_ID. An agent host may put an id of its own in the input, so
// the variable still gets its turn when the first is not a vesk session.
std::vector<std::string> candidate_session_ids() {
  std::vector<std::string> ids;
  // Reading a terminal would wait until someone typed an end of input.
  if (!platform::stdin_is_terminal()) {
    auto input = read_standard_input(kMaxHookInputBytes);
    if (!input) {
      complain("hook-check", input.error());
    } else if (input.value().find_first_not_of(" \t\r\n") != std::string::npos) {
      // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
      // next.
      auto doc = nlohmann::json::parse(input.value(), nullptr, false);
      if (doc.is_discarded()) {
        complain("hook-check", "standard input is not JSON; trying VESK_SESSION_ID");
      } else if (doc.is_object() && doc.contains("session_id") && doc["session_id"].is_string() &&
                 !doc["session_id"].get<std::string>().empty()) {
        ids.push_back(doc["session_id"].get<std::string>());
      }
    }
  }
  std::string from_env = platform::environment_variable("VESK_SESSION_ID").value_or("");
  // An id is tried once: input "a" with variable "a" gives one candidate, with variable "b" gives
  // "a", then "b".
  if (!from_env.empty() && (ids.empty() || ids.front() != from_env))
    ids.push_back(std::move(from_env));
  return ids;
}

}  // namespace

int run_hook_check(const HookCheckCommand&) {
  std::vector<std::string> ids = candidate_session_ids();
  if (ids.empty()) {
    complain("hook-check",
             "no session id: standard input has no \"session_id\" and VESK_SESSION_ID is unset");
    return kExitOk;
  }
  // A hook must not create a state; a missing one shows as an absent store below.
  auto state = open_state(Store::OpenMode::ExistingOnly);
  if (!state) {
    complain("hook-check", state.error());
    return kExitOk;
  }
  if (!state.value().store) {
    complain("hook-check",
             "no vesk state at " + shown(state.value().paths.database()) + "; nothing to deliver");
    return kExitOk;
  }
  Store& store = *state.value().store;
  for (const std::string& id : ids) {
    auto session = store.session_state(id);
    if (!session) {
      complain("hook-check", session.error());
      // A failed lookup does not mean the id is unknown, so the next id is not tried in its place.
      return kExitOk;
    }
    if (!session.value())
      continue;
    Deliverer deliverer(store, this_process("hook-check:" + id));
    auto delivered = deliverer.deliver(session.value()->channel);
    if (!delivered)
      complain("hook-check", delivered.error());
    // Closed output arrives as a successful result with a flag, so the error branch above does not
    // catch it.
    if (delivered && delivered.value().output_closed) {
      complain("hook-check", "standard output closed; undelivered messages were kept");
    }
    return kExitOk;
  }
  // Reached when no candidate is known; only the first is named, even if two were tried.
  complain("hook-check", "unknown session '" + escape_field(ids.front()) + "'");
  return kExitOk;
}

}  // namespace vesk
