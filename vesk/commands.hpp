// The commands of vesk. Each returns the process exit status: 0 success,
// 1 runtime error (hook-check: always 0). Problems go to standard error.
#pragma once

#include <string_view>

#include "vesk/command_line.hpp"
#include "vesk/error.hpp"

namespace vesk {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int run_poll_once(const PollCommand& command);
int run_listener(const PollCommand& command);
int run_send(const SendCommand& command);
int run_hook_check(const HookCheckCommand& command);
int run_stop(const StopCommand& command);

// "vesk: COMMAND: MESSAGE" on standard error, as one line.
void complain(std::string_view command, std::string_view message);
inline void complain(std::string_view command, const Error& error) {
  complain(command, error.message);
}

}  // namespace vesk
