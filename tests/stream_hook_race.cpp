// The end-to-end race test of vesk: a message sent to a channel while a
// stream listener of that channel runs must be delivered exactly once,
// counting the listener's output and the output of a hook check run shortly
// after the send together.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/abandonable_mutex.hpp"
#include "platform/file_io.hpp"
#include "platform/line_reader.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/process_identity.hpp"
#include "platform/temp_dir.hpp"
#include "platform/utf8.hpp"
#include "runner/runner.hpp"
#include "runner/temp_dir.hpp"

// Some C libraries define the C stream `stdout` as a macro; this file uses
// no C stream, and the name belongs to the hook check's result.
#undef stdout

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using StreamOutput = platform::AbandonableMutex<std::string>;
using EnvPairs = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kUnwrapError = "called `Result::unwrap()` on an `Err` value";

// Hang guards, not speed requirements: a vesk that leaves a process behind
// holding a run's output pipes would otherwise keep the test waiting forever.
constexpr std::chrono::milliseconds kRunOutputTimeout = 60s;
constexpr std::uint64_t kReaderJoinTimeoutMs = 60'000;

// ---- Tool under test -------------------------------------------------------

// In the platform's own form: a build may record it with forward slashes
// where the platform writes backslashes.
std::filesystem::path tool_path() {
  return platform::path_from_utf8(VESK_TOOL_PATH).make_preferred();
}

// ---- Names -----------------------------------------------------------------

std::string unique_name(std::string_view prefix) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const auto nanos = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
  std::string name(prefix);
  name += '_';
  name += std::to_string(platform::current_process_id());
  name += '_';
  name += std::to_string(nanos);
  return name;
}

// `text` (UTF-8) as a JSON string literal, quotation marks included: the
// quotation mark, the backslash and control characters escaped, everything
// else (non-ASCII included) as it is.
std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump();
}

std::size_t count_occurrences(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// ---- Sandbox home ----------------------------------------------------------

platform::TempDir make_sandbox_home() {
  auto created = runner::make_temp_dir("stream_hook_race_home_");
  if (!created)
    runner::fail_with_error(kUnwrapError, created.error().description);
  platform::TempDir home = std::move(created).value();

  const std::filesystem::path claude = home.path() / ".claude";
  std::error_code ec;
  std::filesystem::create_directories(claude, ec);
  if (ec)
    runner::fail_with_error(kUnwrapError, platform::describe_error_code(ec));

  std::string tool = platform::path_to_utf8(tool_path());
  for (char& c : tool) {
    if (c == '\\')
      c = '/';
  }
  const std::string settings = R"({"env":{"VESK":)" + json_string(tool) + R"(,"LIVE":)" +
                               json_string(tool + " live") + R"(},"hooks":{}})";
  if (auto written = platform::write_file(claude / "settings.json", settings); !written) {
    runner::fail_with_error(kUnwrapError, written.error().description);
  }
  if (auto written =
          platform::write_file(claude / "LIVE_AGENT_IDS.json", R"({"ids":[],"last_used":""})");
      !written) {
    runner::fail_with_error(kUnwrapError, written.error().description);
  }
  return home;
}

// ---- Child runs ------------------------------------------------------------

EnvPairs shared_child_environment(const std::filesystem::path& home) {
  return {{"HOME", platform::path_to_utf8(home)},
          {"USERPROFILE", platform::path_to_utf8(home)},
          {"ZAF_HOME", platform::path_to_utf8(home / ".zaf")}};
}

platform::Command tool_command(const std::filesystem::path& home, std::vector<std::string> args) {
  platform::Command command;
  command.program = tool_path();
  command.args = std::move(args);
  command.env = shared_child_environment(home);
  // A runner killed mid-test (by CI, by a parent) takes its children with
  // it. All four runs start on the test's own thread, which outlives them:
  // it waits for each run and ends the listener before it returns.
  command.end_with_parent = true;
  return command;
}

platform::Child spawn_tool(const std::filesystem::path& home, std::vector<std::string> args,
                           const EnvPairs& extra) {
  platform::Command command = tool_command(home, std::move(args));
  command.env.insert(command.env.end(), extra.begin(), extra.end());
  command.stdin_mode = platform::Stdio::Inherit;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  auto child = platform::spawn(command);
  if (!child)
    runner::fail_with_error("spawn failed", child.error().description);
  return std::move(child).value();
}

struct CollectedOutputs {
  std::string out;
  std::string err;
};

// Closes the child's input (its end-of-input signal), then reads both
// outputs to their ends at the same time. An expiry of the hang guard is
// this run's wait failure; any other read error is a failure of its own.
CollectedOutputs collect_outputs(platform::Child& child, std::string_view wait_failure) {
  child.stdin_pipe.reset();
  auto outputs = platform::read_both_to_end(child.stdout_pipe ? &*child.stdout_pipe : nullptr,
                                            child.stderr_pipe ? &*child.stderr_pipe : nullptr,
                                            kRunOutputTimeout);
  if (!outputs) {
    if (outputs.error().code == std::errc::timed_out) {
      runner::fail_with_error(wait_failure, outputs.error().description);
    }
    runner::fail_with_error(kUnwrapError, outputs.error().description);
  }
  return {std::move(outputs.value().out), std::move(outputs.value().err)};
}

std::int32_t wait_for_exit(platform::Child& child, std::string_view wait_failure) {
  auto status = child.wait();
  if (!status)
    runner::fail_with_error(wait_failure, status.error().description);
  return status.value().code;
}

void run_send(const std::filesystem::path& home, const std::string& channel,
              const std::string& token) {
  platform::Command command = tool_command(home, {"send", channel, "racesender"});
  command.stdin_mode = platform::Stdio::Pipe;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  auto spawned = platform::spawn(command);
  if (!spawned)
    runner::fail_with_error("spawn send failed", spawned.error().description);
  platform::Child child = std::move(spawned).value();

  if (!child.stdin_pipe)
    runner::fail("deliver stdin missing");
  if (auto written = child.stdin_pipe->write_all(token + "\n"); !written) {
    runner::fail_with_error("write to deliver stdin failed", written.error().description);
  }
  const CollectedOutputs outputs = collect_outputs(child, "wait send failed");
  const std::int32_t code = wait_for_exit(child, "wait send failed");
  runner::assert_eq_with(code, 0, [&] {
    return "send must exit 0; stderr: " + platform::decode_utf8_lossy(outputs.err);
  });
}

struct HookCheckResult {
  std::string stdout;
  std::int32_t exit_code = -1;
};

HookCheckResult run_hook_check(const std::filesystem::path& home, const std::string& session_id) {
  const std::string input = R"({"session_id":)" + json_string(session_id) + "}";
  platform::Command command = tool_command(home, {"hook-check"});
  command.env.emplace_back("VESK_SESSION_ID", session_id);
  command.stdin_mode = platform::Stdio::Pipe;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  auto spawned = platform::spawn(command);
  if (!spawned)
    runner::fail_with_error("spawn hook-check failed", spawned.error().description);
  platform::Child child = std::move(spawned).value();

  if (!child.stdin_pipe)
    runner::fail("called `Option::unwrap()` on a `None` value");
  if (auto written = child.stdin_pipe->write_all(input); !written) {
    runner::fail_with_error(kUnwrapError, written.error().description);
  }
  const CollectedOutputs outputs = collect_outputs(child, "wait hook-check failed");
  const std::int32_t code = wait_for_exit(child, "wait hook-check failed");
  return {platform::decode_utf8_lossy(outputs.out), code};
}

// Asks the listener to end. Every outcome is ignored except a read error
// on an output pipe.
void run_stop(const std::filesystem::path& home, const std::string& channel) {
  platform::Command command = tool_command(home, {"stop", channel});
  command.stdin_mode = platform::Stdio::Null;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  auto spawned = platform::spawn(command);
  if (!spawned)
    return;
  platform::Child child = std::move(spawned).value();
  auto outputs = platform::read_both_to_end(child.stdout_pipe ? &*child.stdout_pipe : nullptr,
                                            child.stderr_pipe ? &*child.stderr_pipe : nullptr,
                                            kRunOutputTimeout);
  if (!outputs) {
    // A stop run that outlives the hang guard is left to itself: its wait
    // failing is ignored like everything else about it.
    if (outputs.error().code == std::errc::timed_out)
      return;
    runner::fail_with_error(kUnwrapError, outputs.error().description);
  }
  (void)child.wait();
}

// ---- Listener reader thread -----------------------------------------------

// Appends each line of the listener's output, without its line end, and a
// "\n" to the buffer under one holding of the lock. Ends at the end of the
// output, at the first read error, or at the first line that is not valid
// UTF-8.
runner::ThreadHandle start_listener_reader(platform::PipeReader pipe,
                                           std::shared_ptr<StreamOutput> buffer) {
  return runner::spawn_thread([lines = platform::LineReader<platform::PipeReader>(std::move(pipe)),
                               buffer = std::move(buffer)]() mutable {
    std::string line;
    for (;;) {
      auto more = lines.read_line(line);
      if (!more || !more.value())
        return;
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
      }
      if (!platform::is_valid_utf8(line))
        return;
      auto locked = buffer->lock();
      if (!locked)
        runner::fail_with_error(kUnwrapError, locked.error().description());
      *locked.guard() += line;
      *locked.guard() += '\n';
    }
  });
}

// Terminates the listener, waits for it, then waits (bounded) for the
// reader thread, which ends with the listener's output. Outcomes ignored.
void end_listener(platform::Child& listener, runner::ThreadHandle& reader) {
  (void)listener.kill();
  (void)listener.wait();
  // A reader still running after the hang guard is left to itself.
  (void)reader.join_for(kReaderJoinTimeoutMs);
}

// Ends the listener and its reader when the test fails while they run: a
// failed test must leave no process behind, and the sandbox cannot be
// removed (on Windows at all) while the listener still holds its files.
// Declared after the sandbox, so that it runs before the sandbox goes.
class ListenerGuard {
 public:
  ListenerGuard(platform::Child& listener, runner::ThreadHandle& reader)
      : listener_(listener), reader_(reader) {}
  ~ListenerGuard() {
    if (armed_)
      end_listener(listener_, reader_);
  }
  ListenerGuard(const ListenerGuard&) = delete;
  ListenerGuard& operator=(const ListenerGuard&) = delete;

  // The normal path has ended them itself.
  void disarm() { armed_ = false; }

 private:
  platform::Child& listener_;
  runner::ThreadHandle& reader_;
  bool armed_ = true;
};

std::string copy_stream_output(StreamOutput& buffer) {
  auto locked = buffer.lock();
  if (!locked)
    runner::fail_with_error(kUnwrapError, locked.error().description());
  return *locked.guard();
}

// ---- Session information ---------------------------------------------------

std::string read_session_id(const std::filesystem::path& info_path) {
  auto bytes = platform::read_file(info_path);
  if (!bytes)
    runner::fail_with_error("info.json missing", bytes.error().description);
  if (!platform::is_valid_utf8(bytes.value())) {
    runner::fail_with_error("info.json missing", "stream did not contain valid UTF-8");
  }
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(bytes.value());
  } catch (const nlohmann::json::exception& error) {
    runner::fail_with_error("info.json parse", error.what());
  }
  if (!document.is_object())
    runner::fail("session_id field missing");
  const auto member = document.find("session_id");
  if (member == document.end() || !member->is_string())
    runner::fail("session_id field missing");
  return member->get<std::string>();
}

}  // namespace

// ---- The test --------------------------------------------------------------

RUNNER_TEST(runner::integration, stream_and_hook_check_deliver_exactly_once) {
  const platform::TempDir sandbox = make_sandbox_home();
  const std::filesystem::path& home = sandbox.path();
  const std::string channel = unique_name("stream_hook_race");

  platform::Child listener =
      spawn_tool(home, {"poll", channel, "listen", "--setup", "--pulse-interval", "10"}, {});
  runner::ThreadHandle reader;
  ListenerGuard listener_guard(listener, reader);
  // Nobody wants the listener's diagnostics, but a full pipe would stall it.
  if (listener.stderr_pipe) {
    platform::discard_in_background(std::move(*listener.stderr_pipe));
    listener.stderr_pipe.reset();
  }

  if (!listener.stdout_pipe)
    runner::fail("stream child stdout missing");
  platform::PipeReader listener_output = std::move(*listener.stdout_pipe);
  listener.stdout_pipe.reset();
  auto stream_output = std::make_shared<StreamOutput>();
  reader = start_listener_reader(std::move(listener_output), stream_output);
  if (!reader.valid())
    runner::fail_with_error("failed to spawn thread", reader.error_description());

  std::this_thread::sleep_for(500ms);

  const std::string session_id = read_session_id(home / ".zaf" / "veskery" / channel / "info.json");

  const std::string token = "RACE_TOKEN_" + unique_name("body");
  run_send(home, channel, token);

  std::this_thread::sleep_for(50ms);

  const HookCheckResult hook = run_hook_check(home, session_id);
  runner::assert_eq(hook.exit_code, 0, "hook-check must always exit 0");

  const auto surface_deadline = Clock::now() + 2s;
  while (Clock::now() < surface_deadline) {
    if (copy_stream_output(*stream_output).find(token) != std::string::npos)
      break;
    if (hook.stdout.find(token) != std::string::npos)
      break;
    std::this_thread::sleep_for(100ms);
  }

  run_stop(home, channel);

  const auto exit_deadline = Clock::now() + 12s;
  while (Clock::now() < exit_deadline) {
    auto polled = listener.try_wait();
    if (!polled || polled.value())
      break;
    std::this_thread::sleep_for(200ms);
  }
  end_listener(listener, reader);
  listener_guard.disarm();

  const std::string stream = copy_stream_output(*stream_output);
  const std::size_t stream_count = count_occurrences(stream, token);
  const std::size_t hook_count = count_occurrences(hook.stdout, token);
  const std::size_t total = stream_count + hook_count;
  runner::assert_eq_with(static_cast<std::int64_t>(total), 1, [&] {
    return "exactly-once invariant violated: stream_count=" + std::to_string(stream_count) +
           " hook_count=" + std::to_string(hook_count) + " (expected total=1)\nstream stdout:\n" +
           stream + "\nhook stdout:\n" + hook.stdout;
  });
}
