// Runs the race test built against the fake vesk, one scenario per case,
// and checks its exit status, the whole failure text it reports, that the
// fake saw no breach of its contract, and that no sandbox home is left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_lock.hpp"
#include "platform/os_error.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#if !defined(_WIN32)
#include "platform/process_posix.hpp"
#endif
#include "platform/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kHomePrefix = "stream_hook_race_home_";

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RaceRun {
  std::int32_t exit_code = -1;
  int signal = 0;  // that ended the race test, POSIX only
  std::string out;
  std::string err;
  std::string token;    // as the fake's send saw it
  std::string channel;  // as the fake's listener saw it
  fs::path log_dir;
};

class RaceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = platform::TempDir::create("race_e2e_");
    ASSERT_TRUE(created.ok()) << created.error().description;
    scratch_.emplace(std::move(created).value());
    tmp_dir_ = scratch_->path() / "tmp";
    fs::create_directory(tmp_dir_);
  }

  // With `stdin_closed`, the race test starts with no standard input at all
  // (as under some CI systems): a shell closes it and then becomes the test.
  // `extra` is set on top of the scenario's environment; `args` are the
  // race test's arguments.
  RaceRun run_scenario(const std::string& scenario, bool stdin_closed = false,
                       const Env& extra = {}, const std::vector<std::string>& args = {}) {
    RaceRun run;
    auto spawned = start_scenario(scenario, run, stdin_closed, extra, args);
    if (!spawned)
      return run;
    return finish_scenario(std::move(spawned).value(), std::move(run));
  }

  // Starts the race test on `scenario`; `run` gets its log directory.
  platform::OsResult<platform::Child> start_scenario(const std::string& scenario, RaceRun& run,
                                                     bool stdin_closed = false,
                                                     const Env& extra = {},
                                                     const std::vector<std::string>& args = {}) {
    run.log_dir = scratch_->path() / ("log_" + scenario + "_" + std::to_string(runs_++));
    fs::create_directory(run.log_dir);

    platform::Command command;
    command.program = platform::path_from_utf8(RACE_EXECUTABLE);
    if (stdin_closed) {
      command.program = "/bin/sh";
      command.args = {"-c", R"(exec "$0" "$@" <&-)", RACE_EXECUTABLE};
    }
    command.args.insert(command.args.end(), args.begin(), args.end());
    // The system's temporary directory, for both kinds of system.
    const std::string tmp = platform::path_to_utf8(tmp_dir_);
    command.env = {{"FAKE_VESK_SCENARIO", scenario},
                   {"FAKE_VESK_LOG_DIR", platform::path_to_utf8(run.log_dir)},
                   {"TMPDIR", tmp},
                   {"TMP", tmp},
                   {"TEMP", tmp}};
    command.env.insert(command.env.end(), extra.begin(), extra.end());
    command.stdin_mode = platform::Stdio::Null;
    command.stdout_mode = platform::Stdio::Pipe;
    command.stderr_mode = platform::Stdio::Pipe;
    auto spawned = platform::spawn(command);
    EXPECT_TRUE(spawned.ok()) << spawned.error().description;
    return spawned;
  }

  // Collects the outputs and the exit of a started run.
  RaceRun finish_scenario(platform::Child child, RaceRun run) {
    // A hang guard only; a normal run takes seconds.
    auto outputs = platform::read_both_to_end(&*child.stdout_pipe, &*child.stderr_pipe,
                                              std::chrono::minutes(4));
    if (!outputs) {
      (void)child.kill();
      (void)child.wait();
      ADD_FAILURE() << "reading the race test's output: " << outputs.error().description;
      return run;
    }
    auto status = child.wait();
    EXPECT_TRUE(status.ok());
    if (status) {
      run.exit_code = status.value().code;
#if !defined(_WIN32)
      run.signal = platform::ending_signal(status.value());
#endif
    }
    run.out = std::move(outputs.value().out);
    run.err = std::move(outputs.value().err);
    run.token = read_text(run.log_dir / "token").value_or("");
    run.channel = read_text(run.log_dir / "channel").value_or("");
    return run;
  }

  // What every run must show, whatever the scenario.
  void expect_clean(const RaceRun& run) {
    EXPECT_FALSE(fs::exists(run.log_dir / "violations"))
        << read_text(run.log_dir / "violations").value_or("");
    EXPECT_EQ(run.out.find("CONTRACT VIOLATION"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("CONTRACT VIOLATION"), std::string::npos) << run.err;
    std::vector<std::string> left_behind;
    for (const auto& entry : fs::directory_iterator(tmp_dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kHomePrefix, 0) == 0)
        left_behind.push_back(name);
    }
    EXPECT_TRUE(left_behind.empty()) << "sandbox home left behind: " << left_behind.front();
  }

  // Whether the deaf listener of `run` has ended: its lock is free again.
  // A listener that ended has let go of it before its parent saw it end;
  // the patience only rides out a slow system.
  static bool deaf_listener_ended(const RaceRun& run) {
    const fs::path lock = run.log_dir / "listener.lock";
    EXPECT_TRUE(fs::exists(run.log_dir / "listener_running")) << "the listener never ran";
    return platform::FileLock::acquire(lock, std::chrono::seconds(5)).ok();
  }

  std::optional<platform::TempDir> scratch_;
  fs::path tmp_dir_;
  int runs_ = 0;
};

// The verdict's failure text for the given counts and outputs.
std::string verdict(std::size_t stream_count, std::size_t hook_count, const std::string& stream,
                    const std::string& hook) {
  return "assertion `left == right` failed: exactly-once invariant violated: stream_count=" +
         std::to_string(stream_count) + " hook_count=" + std::to_string(hook_count) +
         " (expected total=1)\nstream stdout:\n" + stream + "\nhook stdout:\n" + hook +
         "\n  left: " + std::to_string(stream_count + hook_count) + "\n right: 1";
}

struct Case {
  const char* scenario;
  std::int32_t exit_code;
  // The whole failure text, from the token and the channel name; empty for
  // a passing run.
  std::string (*failure)(const std::string& token, const std::string& channel);
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.scenario;
}

std::string no_failure(const std::string&, const std::string&) {
  return "";
}

const Case kCases[] = {
    {"stream_only", 0, no_failure},
    {"hook_only", 0, no_failure},
    {"early_exit", 0, no_failure},
    {"flood_stderr", 0, no_failure},
    {"both", 101,
     [](const std::string& t, const std::string& c) {
       return verdict(1, 1, "listening on " + c + "\nmessage from racesender: " + t + "\n",
                      t + "\n");
     }},
    {"nowhere", 101,
     [](const std::string&, const std::string& c) {
       return verdict(0, 0, "listening on " + c + "\n", "");
     }},
    {"twice", 101,
     [](const std::string& t, const std::string& c) {
       return verdict(2, 0, "listening on " + c + "\n" + t + "\n" + t + "\n", "");
     }},
    {"crlf", 101,
     [](const std::string& t, const std::string& c) {
       return verdict(1, 1, "listening on " + c + "\na\n<<" + t + ">>\nb\n", t + "\n");
     }},
    {"stream_invalid_utf8", 101,
     [](const std::string&, const std::string& c) {
       return verdict(0, 0, "listening on " + c + "\nbefore\n", "");
     }},
    {"hook_invalid_utf8", 101,
     [](const std::string& t, const std::string& c) {
       return verdict(1, 1, "listening on " + c + "\nmessage from racesender: " + t + "\n",
                      "x\xEF\xBF\xBDy " + t + "\n");
     }},
    {"late_info", 101,
     [](const std::string&, const std::string&) {
#if defined(_WIN32)
       // The system's wording of its "path not found".
       return "info.json missing: " +
              platform::describe_error_code(std::error_code(3, std::system_category()));
#else
       return std::string("info.json missing: No such file or directory (os error 2)");
#endif
     }},
    {"session_id_number", 101,
     [](const std::string&, const std::string&) {
       return std::string("session_id field missing");
     }},
    {"hook_exit_1", 101,
     [](const std::string&, const std::string&) {
       return std::string(
           "assertion `left == right` failed: hook-check must always exit 0\n  left: 1\n right: 0");
     }},
    {"send_busy", 101,
     [](const std::string&, const std::string&) {
       return std::string(
           "assertion `left == right` failed: send must exit 0; stderr: busy\n  left: 2\n right: "
           "0");
     }},
};

class RaceScenario : public RaceE2E, public ::testing::WithParamInterface<Case> {};

TEST_P(RaceScenario, ReportsTheExpectedOutcome) {
  const Case& c = GetParam();
  const RaceRun run = run_scenario(c.scenario);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
  const std::string failure = c.failure(run.token, run.channel);
  if (!failure.empty()) {
    // The failure report shows the text on lines of its own, right after
    // the line that says where it was raised.
    EXPECT_NE(run.out.find(":\n" + failure + "\n"), std::string::npos) << "wanted:\n"
                                                                       << failure << "\n--- got:\n"
                                                                       << run.out;
  }
  expect_clean(run);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RaceScenario, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.scenario);
                         });

TEST_F(RaceE2E, InfoFileThatIsNotJsonReportsTheParserError) {
  const RaceRun run = run_scenario("info_not_json");
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_NE(run.out.find(":\ninfo.json parse: [json.exception.parse_error."), std::string::npos)
      << run.out;
  expect_clean(run);
}

TEST_F(RaceE2E, ListenerThatIgnoresStopIsTerminatedAndJudged) {
  const RaceRun run = run_scenario("ignore_stop");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(run.log_dir / "stop_ignored")) << "the stop run never reached the fake";
  expect_clean(run);
}

#if !defined(_WIN32)
TEST_F(RaceE2E, RunsWithStandardInputClosed) {
  const RaceRun run = run_scenario("stream_only", /*stdin_closed=*/true);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_FALSE(run.token.empty()) << "the send never ran";
  expect_clean(run);
}
#endif

// A listener that answers neither the stop nor the loss of its home must
// still be ended, before the sandbox is removed, whichever way the test
// fails while it runs.
TEST_F(RaceE2E, AFailedRunEndsAListenerThatIgnoresStopAndItsHome) {
  struct DeafCase {
    const char* scenario;
    const char* failure;  // the start of the failure text
  };
  const DeafCase cases[] = {
      {"no_info", "info.json missing: "},
      {"send_busy",
       "assertion `left == right` failed: send must exit 0; stderr: busy\n  left: 2\n right: 0\n"},
      {"hook_exit_1",
       "assertion `left == right` failed: hook-check must always exit 0\n  left: 1\n right: 0\n"},
  };
  for (const DeafCase& c : cases) {
    SCOPED_TRACE(c.scenario);
    const RaceRun run = run_scenario(c.scenario, false, {{"FAKE_VESK_LISTENER", "deaf"}});
    EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
    EXPECT_NE(run.out.find(":\n" + std::string(c.failure)), std::string::npos) << run.out;
    EXPECT_TRUE(deaf_listener_ended(run)) << "the listener is still running";
    EXPECT_FALSE(fs::exists(run.log_dir / "home_lost"))
        << "the home was removed under the listener";
    expect_clean(run);
  }
}

// The smallest stack settings are raised to a floor the test can run on.
TEST_F(RaceE2E, RunsWithTheSmallestStackSettings) {
  for (const char* stack : {"1", "16384"}) {
    SCOPED_TRACE(stack);
    const RaceRun run = run_scenario("stream_only", false, {{"RUNNER_MIN_STACK", stack}});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.signal, 0);
    expect_clean(run);
  }
}

#if defined(__linux__)
// A CI system or a parent that ends the runner's process alone, however,
// leaves none of the tool's processes behind.
TEST_F(RaceE2E, EndingTheRunnerEndsTheListener) {
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    RaceRun run;
    // "nowhere": nothing is delivered, so the test then waits for the
    // token and for the listener to obey the stop, seconds in all.
    auto started = start_scenario("nowhere", run, false, {{"FAKE_VESK_LISTENER", "deaf"}});
    ASSERT_TRUE(started.ok());
    platform::Child race = std::move(started).value();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(run.log_dir / "listener_running") &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform::Command kill;
    kill.program = "/bin/kill";
    kill.args = {"-s", signal == SIGKILL ? "KILL" : "TERM", std::to_string(race.id())};
    auto killer = platform::spawn(kill);
    ASSERT_TRUE(killer.ok()) << killer.error().description;
    EXPECT_EQ(killer.value().wait().value().code, 0);
    run = finish_scenario(std::move(race), std::move(run));
    EXPECT_EQ(run.signal, signal) << run.out << run.err;
    EXPECT_TRUE(deaf_listener_ended(run)) << "the listener outlived the runner";
  }
}
#endif

TEST_F(RaceE2E, EachRunUsesAFreshSandboxHome) {
  const RaceRun first = run_scenario("stream_only");
  const RaceRun second = run_scenario("stream_only");
  EXPECT_EQ(first.exit_code, 0) << first.out;
  EXPECT_EQ(second.exit_code, 0) << second.out;
  const std::string home_one = read_text(first.log_dir / "homes").value_or("?");
  const std::string home_two = read_text(second.log_dir / "homes").value_or("?");
  EXPECT_NE(home_one, home_two);
  EXPECT_EQ(platform::path_from_utf8(home_one.substr(0, home_one.size() - 1)).parent_path(),
            tmp_dir_);
  expect_clean(first);
  expect_clean(second);
}

// Repeated in one process, each instance of the race test gets a sandbox
// home of its own, and all of them are gone at the end.
TEST_F(RaceE2E, RepeatedInstancesEachUseAFreshSandboxHome) {
  const RaceRun run = run_scenario(
      "stream_only", false,
      {{"RUNNER_ALLOW_UNSTABLE", "1"}, {"RUNNER_REPEAT", "6"}, {"RUNNER_TEST_THREADS", "2"}},
      {"-Zunstable-options"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NE(run.out.find("stream_and_hook_check_deliver_exactly_once#" + std::to_string(k) +
                           " ... ok\n"),
              std::string::npos)
        << run.out;
  }
  std::set<std::string> homes;
  std::istringstream lines(read_text(run.log_dir / "homes").value_or(""));
  for (std::string home; std::getline(lines, home);)
    homes.insert(home);
  EXPECT_EQ(homes.size(), 6u);
  expect_clean(run);
}

}  // namespace
