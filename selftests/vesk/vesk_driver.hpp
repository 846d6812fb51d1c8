// Runs the built vesk as a child process inside a throw-away home, the way
// its users do: arguments, environment, standard input and outputs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/temp_dir.hpp"

namespace vesk_test {

using Env = std::vector<std::pair<std::string, std::string>>;

// Hang guards only: generous, and never an assertion about speed.
inline constexpr std::chrono::seconds kHangGuard{60};

// A sanitized vesk costs several times as much to start. Sanitizers look for
// memory faults and races, which a smaller crowd of processes finds as well,
// so the tests that start hundreds of them start fewer there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Polls `done` every few milliseconds until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(kHangGuard));

std::vector<std::string> split_lines(const std::string& text);

// For the threads of a test: a vesk that could not be run at all comes back
// as exit code -1 with the reason on `err`, since an exception leaving a
// thread would end the whole test program (under Wine: hang it on the way).
RunResult caught(const std::function<RunResult()>& run);

// A running `vesk poll CH listen ...` whose outputs are collected on
// threads of their own. Ends the child (if still running) when released.
class Listener {
 public:
  explicit Listener(platform::Child child);
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  std::string out() const;
  std::string err() const;
  // The exit code once the child has exited within `limit`; nothing if not.
  std::optional<int> wait_exit(
      std::chrono::milliseconds limit = std::chrono::milliseconds(kHangGuard));
  std::int64_t pid() const { return child_.id(); }

 private:
  void collect(platform::PipeReader reader, std::string* into);
  platform::Child child_;
  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
  std::thread out_thread_;
  std::thread err_thread_;
  std::optional<int> exit_code_;
};

// One throw-away home: HOME is the directory, ZAF_HOME its ".zaf".
class Home {
 public:
  Home();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path zaf_home() const { return path() / ".zaf"; }
  std::filesystem::path database() const { return zaf_home() / "vesk.db"; }
  std::filesystem::path info_file(const std::string& channel) const {
    return zaf_home() / "veskery" / channel / "info.json";
  }

  // The command that runs vesk with `args` in this home (standard input
  // empty, both outputs pipes).
  platform::Command command(const std::vector<std::string>& args, const Env& extra = {}) const;

  // Runs vesk to its end. Without `input`, standard input is empty.
  RunResult run(const std::vector<std::string>& args, std::optional<std::string> input = {},
                const Env& extra = {}) const;
  RunResult send(const std::string& channel, const std::string& sender,
                 const std::string& body) const {
    return run({"send", channel, sender}, body);
  }
  RunResult hook_check(const std::string& session_id) const {
    return run({"hook-check"}, R"({"session_id":")" + session_id + R"("})");
  }

  // Starts vesk with `args`. With `keep_stdout` false, our end of its
  // standard output is closed at once, as a reader that went away would.
  std::unique_ptr<Listener> listen(const std::vector<std::string>& args, const Env& extra = {},
                                   bool keep_stdout = true) const;
  // Starts vesk and hands its child back with the output pipes unread, for
  // a test that decides when to read them. `input`, if any, is written and
  // standard input closed; without it standard input is empty.
  platform::Child start(const std::vector<std::string>& args, std::optional<std::string> input = {},
                        const Env& extra = {}) const;
  // Waits for the listener's info.json and returns its session id.
  std::string session_of(const std::string& channel) const;

 private:
  Env environment(const Env& extra) const;
  platform::TempDir dir_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vesk_test
