// vesk: relays messages on named channels. Every message that `send`
// acknowledged is delivered to exactly one consumer (a listener, a hook
// check or a one-shot poll), even when consumers are killed at any moment;
// the one exception is a consumer that dies between writing a message's
// line and recording that it did (delivery.hpp): that message goes out
// again, so it is delivered twice if the first line reached its reader.
#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "platform/console_text.hpp"
#include "platform/environment.hpp"
#include "platform/private_files.hpp"
#include "platform/stdio_setup.hpp"
#include "vesk/command_line.hpp"
#include "vesk/commands.hpp"
#include "vesk/version.hpp"

namespace vesk {

void complain(std::string_view command, std::string_view message) {
  std::string line = "vesk: ";
  if (!command.empty()) {
    line += command;
    line += ": ";
  }
  line += message;
  line += '\n';
  (void)platform::write_text(stderr, line);
  std::fflush(stderr);
}

namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

int print_text(std::string_view text) {
  return platform::write_text(stdout, text) && std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

int dispatch(const Command& command) {
  return std::visit(
      Overloaded{
          [](const PollCommand& poll) {
            return poll.listen ? run_listener(poll) : run_poll_once(poll);
          },
          [](const SendCommand& send) { return run_send(send); },
          [](const HookCheckCommand& check) { return run_hook_check(check); },
          [](const StopCommand& stop) { return run_stop(stop); },
          [](const HelpRequest& help) { return print_text(help.text); },
          [](const VersionRequest&) { return print_text(std::string("vesk ") + kVersion + "\n"); },
      },
      command);
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
  // A reader that goes away must show up as a failed write that vesk can
  // handle (it gives unprinted claims back), not as a silent death; and
  // message bodies and hook input are bytes, so nothing may translate line
  // ends or take a Ctrl+Z byte for the end of input.
  platform::prepare_standard_streams();
  // Message bodies are private: vesk's state is its user's alone, whatever
  // creation mask it was started with.
  platform::create_files_privately();
  std::vector<std::string> args = platform::process_arguments(argc, argv);
  if (!args.empty())
    args.erase(args.begin());  // the program
  auto command = vesk::parse_command_line(args);
  if (!command) {
    vesk::complain("", command.error());
    return vesk::kExitUsage;
  }
  bool is_hook_check = std::holds_alternative<vesk::HookCheckCommand>(command.value());
  try {
    return vesk::dispatch(command.value());
  } catch (const std::exception& failure) {
    vesk::complain(is_hook_check ? "hook-check" : "",
                   std::string("internal error: ") + failure.what());
    return is_hook_check ? vesk::kExitOk : vesk::kExitFailure;
  }
}
