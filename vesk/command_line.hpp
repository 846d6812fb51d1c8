// The command line of vesk: one command word and its arguments. Parsing never
// touches the state; a mistake is a usage error worded as one line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk/error.hpp"

namespace vesk {

inline constexpr std::chrono::milliseconds kDefaultPulseInterval{1000};
inline constexpr long long kMaxPulseIntervalMs = 86'400'000;  // one day

// `poll CH` delivers the channel's pending messages once; `poll CH listen`
// keeps delivering them, once every pulse, until stopped.
struct PollCommand {
  std::string channel;
  bool listen = false;
  bool setup = false;
  std::chrono::milliseconds pulse_interval = kDefaultPulseInterval;
};

struct SendCommand {
  std::string channel;
  std::string sender;
};

struct HookCheckCommand {};

struct StopCommand {
  std::string channel;
};

// `--help` anywhere: print `text` on standard output and succeed.
struct HelpRequest {
  std::string text;
};

struct VersionRequest {};

using Command = std::variant<PollCommand, SendCommand, HookCheckCommand, StopCommand, HelpRequest,
                             VersionRequest>;

// The error of a Result<Command> is a usage error (exit status 2).
Result<Command> parse_command_line(const std::vector<std::string>& args);

// Empty when `name` can name a channel; otherwise why it cannot. Channel
// names become directory names under the state directory, so nothing that
// could leave that directory or confuse a listing is allowed, and nothing
// that a Windows file system would read as another name or a device.
std::string channel_name_problem(std::string_view name);

// The help text of the tool as a whole.
std::string tool_help();

}  // namespace vesk
