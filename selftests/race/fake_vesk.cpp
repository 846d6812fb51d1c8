// A stand-in for vesk that plays one scenario of the race test, chosen by
// FAKE_VESK_SCENARIO, and checks on every invocation that it was started
// the way the race test promises (arguments, environment, seeded files,
// input). Any deviation prints "CONTRACT VIOLATION: ..." on standard error,
// appends it to FAKE_VESK_LOG_DIR/violations and exits with status 3.
//
// The invocations talk to each other through files in the channel's
// directory under ZAF_HOME: the send leaves the token in "sent", the stop
// leaves "stop". Facts the end-to-end cases need (the token, the channel)
// are written to FAKE_VESK_LOG_DIR.
//
// With FAKE_VESK_LISTENER=deaf the listener is one that must be ended from
// outside: it answers neither the stop nor the loss of its home (it makes
// its state directories again as it needs them), delivers nothing, and
// holds the lock FAKE_VESK_LOG_DIR/listener.lock while it runs, so a case
// can tell whether it is still there. The scenario "no_info" keeps it from
// writing info.json.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/console_text.hpp"
#include "platform/environment.hpp"
#include "platform/file_lock.hpp"
#include "platform/path_text.hpp"
#include "platform/stdio_setup.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A session id that only survives the trip into the hook check's input when
// it is escaped properly: quote, backslash, a control character, non-ASCII.
constexpr std::string_view kSessionId = "sess\"1\\2\t\xC3\xA9";
constexpr std::string_view kSessionIdJson = R"({"session_id":"sess\"1\\2\t\u00e9","other":1})";
constexpr std::string_view kSessionIdEscaped = R"(sess\"1\\2\t)"
                                               "\xC3\xA9";

std::string env_or_empty(const char* name) {
  return platform::environment_variable(name).value_or("");
}

fs::path path_of(const std::string& utf8) {
  return platform::path_from_utf8(utf8);
}

const std::string& scenario() {
  static const std::string s = env_or_empty("FAKE_VESK_SCENARIO");
  return s;
}

void log_fact(const std::string& name, std::string_view text, bool append = false) {
  const std::string dir = env_or_empty("FAKE_VESK_LOG_DIR");
  if (dir.empty())
    return;
  std::ofstream out(path_of(dir) / name,
                    std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << text;
}

[[noreturn]] void violation(const std::string& what) {
  const std::string line = "CONTRACT VIOLATION: " + what + "\n";
  (void)platform::write_text(stderr, line);
  std::fflush(stderr);
  log_fact("violations", line, true);
  std::exit(3);
}

void expect(bool condition, const std::string& what) {
  if (!condition)
    violation(what);
}

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written under a temporary name and renamed, so a reader never sees half.
void write_atomically(const fs::path& path, std::string_view text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::error_code ignored;
  fs::rename(temporary, path, ignored);
}

std::string read_stdin() {
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
    bytes.append(buffer, n);
  return bytes;
}

void print(std::string_view bytes) {
  (void)platform::write_text(stdout, bytes);
  std::fflush(stdout);
}

std::string escape_json(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out;
}

struct Context {
  fs::path home;
  fs::path zaf_home;
};

// The environment and the seeded home every invocation must get.
Context check_common(const char* program) {
  const std::string home = env_or_empty("HOME");
  expect(!home.empty(), "HOME is not set");
  expect(env_or_empty("USERPROFILE") == home,
         "USERPROFILE '" + env_or_empty("USERPROFILE") + "' differs from HOME '" + home + "'");
  const std::string zaf = env_or_empty("ZAF_HOME");
  expect(zaf == platform::path_to_utf8(path_of(home) / ".zaf"), "ZAF_HOME is '" + zaf + "'");
  expect(!scenario().empty(), "FAKE_VESK_SCENARIO was not inherited");

  std::error_code ec;
  const auto status = fs::status(path_of(home), ec);
  expect(!ec && fs::is_directory(status), "HOME is not a directory");
#if defined(_WIN32)
  // Where the system's temporary directory comes from; Windows keeps access
  // rights in access lists rather than in permission bits.
  const std::string tmpdir = env_or_empty("TMP");
#else
  expect((status.permissions() & fs::perms::all) == fs::perms::owner_all,
         "HOME is not private to its owner");
  const std::string tmpdir = env_or_empty("TMPDIR");
#endif
  if (!tmpdir.empty()) {
    // Compared with a final separator on both, as Windows adds one.
    expect(path_of(home).parent_path() / "" == path_of(tmpdir) / "",
           "HOME is not in the temporary directory");
  }

  const std::string self = program;
  expect(path_of(self).is_absolute(), "started with a relative program path: " + self);
  std::string p = self;
  for (char& c : p) {
    if (c == '\\')
      c = '/';
  }
  const std::string settings = "{\"env\":{\"VESK\":\"" + escape_json(p) + "\",\"LIVE\":\"" +
                               escape_json(p) + " live\"},\"hooks\":{}}";
  expect(read_whole(path_of(home) / ".claude" / "settings.json") == settings,
         ".claude/settings.json does not hold the expected bytes");
  expect(read_whole(path_of(home) / ".claude" / "LIVE_AGENT_IDS.json") ==
             std::string(R"({"ids":[],"last_used":""})"),
         ".claude/LIVE_AGENT_IDS.json does not hold the expected bytes");
  return {path_of(home), path_of(zaf)};
}

void check_args(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  std::string shown;
  for (const auto& a : actual)
    shown += " [" + a + "]";
  expect(actual == expected, "unexpected arguments:" + shown);
}

void check_channel(const std::string& channel) {
  static const std::regex pattern("stream_hook_race_[0-9]+_[0-9]+");
  expect(std::regex_match(channel, pattern), "malformed channel name '" + channel + "'");
}

fs::path channel_dir(const Context& context, const std::string& channel) {
  return context.zaf_home / "veskery" / channel;
}

// ---- listener ---------------------------------------------------------------

bool in(std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (scenario() == n)
      return true;
  }
  return false;
}

void deliver_on_stream(const std::string& token) {
  if (in({"stream_only", "both", "early_exit", "flood_stderr", "ignore_stop",
          "hook_invalid_utf8"})) {
    print("message from racesender: " + token + "\n");
  } else if (scenario() == "twice") {
    print(token + "\n" + token + "\n");
  } else if (scenario() == "twice_1_in_50") {
    // A rare race: right but once in fifty runs, at random, so that only
    // repeating the race test finds it.
    std::random_device entropy;
    const bool twice = std::uniform_int_distribution<int>(0, 49)(entropy) == 0;
    print(twice ? token + "\n" + token + "\n" : token + "\n");
  } else if (scenario() == "crlf") {
    print("a\r\n<<" + token + ">>\r\nb");
  } else if (scenario() == "stream_invalid_utf8") {
    print("before\n\xFF\xFE after\n" + token + "\n");
  }
}

// Runs until it is ended from outside (at most 30 s), rewriting a file of
// its state every 10 ms and making the channel's directory again whenever
// it is gone, the sandbox home included; notes in FAKE_VESK_LOG_DIR when it
// found its home gone.
int listen_deaf(const Context& context, const std::string& channel) {
  auto lock = platform::FileLock::acquire(
      path_of(env_or_empty("FAKE_VESK_LOG_DIR")) / "listener.lock", std::chrono::seconds(5));
  if (!lock)
    violation("the deaf listener cannot take its lock: " + lock.error().description);
  log_fact("listener_running", "yes");
  const fs::path dir = channel_dir(context, channel);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (scenario() != "no_info")
    write_atomically(dir / "info.json", kSessionIdJson);
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < give_up) {
    // Told to the case, which expects the listener to be ended before its
    // home is removed.
    if (!fs::exists(context.home))
      log_fact("home_lost", "yes");
    fs::create_directories(dir, ec);
    write_atomically(dir / "heartbeat", "alive");
    std::this_thread::sleep_for(10ms);
  }
  violation("the deaf listener was left running for 30 s");
}

int listen(const Context& context, const std::string& channel) {
  if (env_or_empty("VESK_SESSION_ID") != "")
    violation("the listener got VESK_SESSION_ID");
  log_fact("channel", channel);
  log_fact("homes", platform::path_to_utf8(context.home) + "\n", true);
  if (env_or_empty("FAKE_VESK_LISTENER") == "deaf")
    return listen_deaf(context, channel);
  print("listening on " + channel + "\n");
  if (scenario() == "flood_stderr") {
    const std::string chunk(64 * 1024, 'e');
    for (int i = 0; i < 8; ++i)
      std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    std::fflush(stderr);
  }
  if (scenario() == "late_info")
    std::this_thread::sleep_for(1500ms);

  // Made level by level without recreating a home that is gone.
  const fs::path dir = channel_dir(context, channel);
  std::error_code ec;
  if (!fs::exists(context.home))
    return 0;
  for (const fs::path& level : {context.zaf_home, context.zaf_home / "veskery", dir}) {
    fs::create_directory(level, ec);
  }
  std::string info = std::string(kSessionIdJson);
  if (scenario() == "session_id_number")
    info = R"({"session_id":42})";
  if (scenario() == "info_not_json")
    info = "session_id=abc";
  write_atomically(dir / "info.json", info);

  const auto give_up = std::chrono::steady_clock::now() + 30s;
  bool delivered = false;
  bool stop_ignored = false;
  while (std::chrono::steady_clock::now() < give_up) {
    if (!fs::exists(context.home))
      return 0;  // the test has ended without us
    if (!delivered) {
      if (auto token = read_whole(dir / "sent")) {
        delivered = true;
        deliver_on_stream(*token);
        if (scenario() == "early_exit" || scenario() == "crlf")
          return 0;
      }
    }
    if (fs::exists(dir / "stop")) {
      if (scenario() != "ignore_stop")
        return 0;
      if (!stop_ignored)
        log_fact("stop_ignored", "yes");
      stop_ignored = true;
    }
    std::this_thread::sleep_for(10ms);
  }
  // Every run ends its listener (by stop, or by kill when stop is ignored)
  // or removes the home; a listener still here was forgotten.
  violation("the listener was left running for 30 s");
}

// ---- send, hook-check, stop -------------------------------------------------

int send(const Context& context, const std::string& channel) {
  expect(env_or_empty("VESK_SESSION_ID").empty(), "send got VESK_SESSION_ID");
  const std::string input = read_stdin();
  static const std::regex token_line("(RACE_TOKEN_body_([0-9]+)_[0-9]+)\n");
  std::smatch m;
  expect(std::regex_match(input, m, token_line), "send input is not one token line: " + input);
  const std::string channel_pid = channel.substr(std::string("stream_hook_race_").size());
  expect(channel_pid.rfind(m[2].str() + "_", 0) == 0,
         "token and channel name carry different process ids");
  log_fact("token", m[1].str());
  if (scenario() == "send_busy") {
    std::fputs("busy", stderr);
    return 2;
  }
  write_atomically(channel_dir(context, channel) / "sent", m[1].str());
  return 0;
}

int hook_check(const Context& context) {
  expect(env_or_empty("VESK_SESSION_ID") == kSessionId, "VESK_SESSION_ID is not the session id");
  const std::string input = read_stdin();
  const std::string expected = "{\"session_id\":\"" + std::string(kSessionIdEscaped) + "\"}";
  expect(input == expected, "hook-check input is '" + input + "', wanted '" + expected + "'");

  // The hook check is not told the channel; the sandbox holds only one.
  std::optional<std::string> token;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(context.zaf_home / "veskery", ec)) {
    if (!token)
      token = read_whole(entry.path() / "sent");
  }
  expect(token.has_value(), "hook-check ran before the send had finished");
  if (in({"hook_only", "both", "crlf"}))
    print(*token + "\n");
  if (scenario() == "hook_invalid_utf8")
    print("x\xFFy " + *token + "\n");
  if (scenario() == "hook_exit_1") {
    print(*token + "\n");
    return 1;
  }
  return 0;
}

int stop(const Context& context, const std::string& channel) {
  expect(read_stdin().empty(), "stop was given input");
  const fs::path dir = channel_dir(context, channel);
  if (fs::exists(dir))
    write_atomically(dir / "stop", "stop");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Binary standard streams: what the race test reads is what was written.
  platform::prepare_standard_streams();
  const std::vector<std::string> all = platform::process_arguments(argc, argv);
  const Context context = check_common(all.at(0).c_str());
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (!args.empty() && args[0] == "poll") {
    const std::string channel = args.size() > 1 ? args[1] : "";
    check_args(args, {"poll", channel, "listen", "--setup", "--pulse-interval", "10"});
    check_channel(channel);
    return listen(context, channel);
  }
  if (!args.empty() && args[0] == "send") {
    const std::string channel = args.size() > 1 ? args[1] : "";
    check_args(args, {"send", channel, "racesender"});
    check_channel(channel);
    return send(context, channel);
  }
  if (!args.empty() && args[0] == "hook-check") {
    check_args(args, {"hook-check"});
    return hook_check(context);
  }
  if (!args.empty() && args[0] == "stop") {
    const std::string channel = args.size() > 1 ? args[1] : "";
    check_args(args, {"stop", channel});
    check_channel(channel);
    return stop(context, channel);
  }
  std::string shown;
  for (const auto& a : args)
    shown += " [" + a + "]";
  violation("unknown command:" + shown);
}
