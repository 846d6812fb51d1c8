#include <filesystem>
#include <system_error>

#include "vesk/commands.hpp"
#include "vesk/files.hpp"
#include "vesk/state.hpp"

namespace vesk {
namespace {

constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

}  // namespace

int run_send(const SendCommand& command) {
  auto input = read_standard_input(kMaxBodyBytes);
  if (!input) {
    complain("send", input.error());
    return kExitFailure;
  }
  std::string body = std::move(input).value();
  // One line end goes, as a shell's `echo` or a Windows program writes it;
  // a bare carriage return and any further line end are part of the body.
  if (body.ends_with("\r\n"))
    body.resize(body.size() - 2);
  else if (body.ends_with('\n'))
    body.pop_back();
  if (body.empty()) {
    complain("send", "the message is empty (standard input held no text)");
    return kExitFailure;
  }
  auto state = open_state(Store::OpenMode::CreateIfMissing);
  if (!state) {
    complain("send", state.error());
    return kExitFailure;
  }
  Store& store = *state.value().store;
  if (Status stored = store.add_message(command.channel, command.sender, body); !stored) {
    complain("send", stored.error());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace vesk
