#include <filesystem>
#include <system_error>

#include "vesk/commands.hpp"
#include "vesk/files.hpp"
#include "vesk/paths.hpp"
#include "vesk/store.hpp"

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
  if (!body.empty() && body.back() == '\n')
    body.pop_back();
  if (body.empty()) {
    complain("send", "the message is empty (standard input held no text)");
    return kExitFailure;
  }
  auto paths = state_paths();
  if (!paths) {
    complain("send", paths.error());
    return kExitFailure;
  }
  if (Status made = make_directories(paths.value().root); !made) {
    complain("send", made.error());
    return kExitFailure;
  }
  auto store = Store::open(paths.value().database(), Store::OpenMode::CreateIfMissing);
  if (!store) {
    complain("send", store.error());
    return kExitFailure;
  }
  if (Status stored = store.value().add_message(command.channel, command.sender, body); !stored) {
    complain("send", stored.error());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace vesk
