// End-to-end cases: the runner executables are started as child processes
// and what they print, and their exit status, are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#if !defined(_WIN32)
#include "platform/process_posix.hpp"
#endif
#include "selftests/support/scoped_env.hpp"

namespace {

using namespace std::chrono_literals;

// Starts runner executables as child processes and checks their output, exit status and ending
// signal against texts held in the cases or in golden files. Each case hands arguments and
// settings to run(), directly or through a thin wrapper, and gets back both output streams in
// full. What changes between runs (durations, thread ids, columns) is replaced by fixed words
// before a comparison. Settings are cleared from this process once, before the first test, so that
// a child sees only those its case names. Later sections cover crashes, sharding, files named by
// settings and repeated runs.
struct Ran {
  std::string out;
  std::string err;
  // Stays -1 when there is no exit code to report: the child could not be started, its output
  // could not be read, or a signal ended it. Cases that expect a death by signal therefore check
  // for -1 here as well as for the number in `signal`.
  int status = -1;
  // 0 stands for "no signal". It is filled in on POSIX systems only, so on Windows a crash has to
  // be told from `status`.
  int signal = 0;
};

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs one child from start to end and returns what it left. A child that cannot be started or
// read is recorded as a test failure here, and the caller gets an empty Ran with status -1; the
// case goes on, and its own expectations then mostly fail too. `env` comes on top of what the
// child inherits from this process, which is why CleanEnvironment has to clear the inherited
// settings first.
Ran run(const char* exe, std::vector<std::string> args, Env env = {}) {
  platform::Command command;
  command.program = exe;
  command.args = std::move(args);
  command.env = std::move(env);
  // With no input to read, a child cannot sit waiting on the terminal the suite was started from.
  // Both outputs are piped separately, because many cases check that one of the two stays empty.
  command.stdin_mode = platform::Stdio::Null;
  command.stdout_mode = platform::Stdio::Pipe;
  command.stderr_mode = platform::Stdio::Pipe;
  auto child = platform::spawn(command);
  if (!child) {
    ADD_FAILURE() << "cannot start " << exe << ": " << child.error().description;
    return {};
  }
  // A generous bound, only so that a hanging runner cannot hang the suite.
  auto outputs =
      platform::read_both_to_end(&*child.value().stdout_pipe, &*child.value().stderr_pipe, 300s);
  // Reached when the time bound passes or a read fails. The child may still be running then, so it
  // is killed before it is waited for; a wait alone could block for as long as the child hangs.
  if (!outputs) {
    ADD_FAILURE() << "reading " << exe << ": " << outputs.error().description;
    (void)child.value().kill();
    (void)child.value().wait();
    return {};
  }
  // The wait comes after both pipes are drained. A child that prints more than a pipe holds blocks
  // in its write until someone reads, so waiting first could leave parent and child waiting for
  // each other.
  auto status = child.value().wait();
  Ran ran;
  ran.out = std::move(outputs.value().out);
  ran.err = std::move(outputs.value().err);
  // The condition covers both parts, a wait that worked and an ending that has a code. A signal
  // ending has none, and its number is picked up separately below.
  ran.status = status && status.value().has_code ? status.value().code : -1;
#if !defined(_WIN32)
  ran.signal = status ? platform::ending_signal(status.value()) : 0;
#endif
  return ran;
}

// Shorthand for the main sample executable. It holds 14 entries, 12 tests and 2 benchmarks, and
// many expected texts below depend on that total: a filter that keeps 3 must report 11 filtered
// out.
Ran run_sample(std::vector<std::string> args, Env env = {}) {
  return run(SAMPLE_EXE, std::move(args), std::move(env));
}

// One half of what unlocks the unstable options; the other half is `-Z unstable-options` on the
// command line. Cases that check the lock itself pass only one of the two.
const Env kUnstable = {{"RUNNER_ALLOW_UNSTABLE", "1"}};

// Run durations and thread ids differ from run to run.
std::string normalized(std::string text) {
  // Three replacements, each leaving its surroundings alone. "finished in 0.03s" becomes "finished
  // in X.XXs", and "' (4711) panicked at a.cpp:26:3:" becomes "' (TID) panicked at a.cpp:26:COL:".
  // The replaced texts no longer match the patterns, so a text that is already normalised passes
  // through unchanged.
  text =
      std::regex_replace(text, std::regex("finished in [0-9]+\\.[0-9]{2}s"), "finished in X.XXs");
  // The column of a raise is the compiler's to choose; the line is not.
  text =
      std::regex_replace(text, std::regex("' \\([0-9]+\\) panicked at ([^:\n]+):([0-9]+):[0-9]+:"),
                         "' (TID) panicked at $1:$2:COL:");
  // "bench:   1,234.56 ns/iter (+/- 7.89)" becomes "bench: N ns/iter (+/- N)". The blanks that
  // align the number are swallowed with it, but the test's name and its padding stand before
  // "bench:" and are still compared.
  text = std::regex_replace(
      text, std::regex("bench: +[0-9,]+\\.[0-9]{2} ns/iter \\(\\+/- [0-9,]+\\.[0-9]{2}\\)"),
      "bench: N ns/iter (+/- N)");
  return text;
}

// Also without the times the JSON and JUnit reports give each test and the run.
std::string without_times(const std::string& text) {
  // The first group is put back by $1 and only the number after it is lost: `time="0.012"` becomes
  // `time="T"` and `"exec_time": 0.012` becomes `"exec_time": T`. The character class also takes a
  // sign and an exponent, so that a very small time written as 1e-05 is replaced whole.
  return std::regex_replace(normalized(text), std::regex("(time=\"|\"exec_time\": )[0-9.e+-]+"),
                            "$1T");
}

// Expected texts name the sample's source with forward slashes; reports
// write it with the platform's separator (in JSON, a backslash doubles).
std::string with_native_source_path(std::string text, bool json = false) {
#if defined(_WIN32)
  // Only the sources named here are translated. An expected text that mentions another sample file
  // needs that file added to the list, or the comparison fails on Windows alone.
  for (const std::string file :
       {"sample_tests.cpp", "assertion_samples.cpp", "repeat_samples.cpp"}) {
    const std::string path = "selftests/runner_e2e/" + file;
    // The four backslashes in the literal are two in the text, which is how JSON writes one.
    // Callers must therefore say whether the text they pass is JSON.
    const std::string native =
        json ? "selftests\\\\runner_e2e\\\\" + file : "selftests\\runner_e2e\\" + file;
    // The search goes on behind the text just put in, so each occurrence is replaced once and the
    // loop ends when none is left after `at`.
    for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at))
      text.replace(at, path.size(), native), at += native.size();
  }
#else
  (void)json;
#endif
  return text;
}

// Reads a file byte for byte; binary mode keeps Windows from turning line ends into something else
// before they are compared. A file that cannot be opened gives an empty string, so a report that
// was never written shows up as a failed comparison at the caller rather than as an error here.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The inverse of with_native_source_path: how a golden file names the
// sample's source whatever the platform.
std::string with_portable_source_path(std::string text, bool json) {
#if defined(_WIN32)
  // Two names are enough here, since the goldens hold output of the main sample and of the
  // assertion samples only. A golden made from another sample executable needs its source added
  // both here and in the inverse function.
  for (const std::string file : {"sample_tests.cpp", "assertion_samples.cpp"}) {
    const std::string native =
        json ? "selftests\\\\runner_e2e\\\\" + file : "selftests\\runner_e2e\\" + file;
    // Swapped roles compared with the inverse: the native spelling is searched for and the
    // portable one is put in its place.
    const std::string path = "selftests/runner_e2e/" + file;
    for (auto at = text.find(native); at != std::string::npos; at = text.find(native, at))
      text.replace(at, native.size(), path), at += path.size();
  }
#else
  (void)json;
#endif
  return text;
}

// Checks normalised output against the golden file `name` in the golden
// folder, naming the first line that differs. When the output changes on
// purpose, run the suite with APPROVE_GOLDENS=1 in its environment: each
// golden it checks is then rewritten with what the runner printed (the
// check still fails, so that an approving run is never taken for a passing
// one), and `git diff` shows what changed.
void expect_golden(const std::string& name, const std::string& actual, bool json = false) {
  // `json` only decides how the source path's separators are written. It must be true for JSON
  // output, or on Windows the doubled backslashes would not match the single ones put into the
  // golden's text.
  const std::filesystem::path path = platform::path_from_utf8(GOLDEN_DIR) / name;
  // Only the value "1" approves. Unset, empty or "0" leaves the goldens untouched and goes on to
  // the comparison.
  if (const char* approve = std::getenv("APPROVE_GOLDENS");
      approve && std::string(approve) == "1") {
    // The source path is turned back to forward slashes before writing, so a golden approved on
    // Windows holds the same text as one approved elsewhere. Binary mode does the same for the
    // line ends.
    std::ofstream(path, std::ios::binary) << with_portable_source_path(actual, json);
    ADD_FAILURE() << "approved " << platform::path_to_utf8(path) << " (APPROVE_GOLDENS=1)";
    return;
  }
  const std::string expected = with_native_source_path(read_file(path), json);
  if (actual == expected)
    return;
  // The texts are known to differ from here on. Walking them line by line serves only to give a
  // short message that names the place, ahead of the long dump at the end.
  std::istringstream want(expected), got(actual);
  std::string want_line, got_line;
  for (int line = 1;; ++line) {
    // Both streams are read on every pass before anything is decided, which keeps them on the same
    // line number. If only one has ended, its side is shown as "<end>" in the message.
    const bool more_wanted = static_cast<bool>(std::getline(want, want_line));
    const bool more_got = static_cast<bool>(std::getline(got, got_line));
    // Both can end without a differing line although the texts differ, for instance "a\n" against
    // "a", because getline treats the two alike. No line is named then, and the comparison of the
    // whole texts below reports the difference.
    if (!more_wanted && !more_got)
      break;
    if (more_wanted != more_got || want_line != got_line) {
      ADD_FAILURE() << name << " differs first at line " << line << "\n  golden: ["
                    << (more_wanted ? want_line : "<end>") << "]\n  actual: ["
                    << (more_got ? got_line : "<end>") << "]\nRun with APPROVE_GOLDENS=1 to "
                    << "take the actual output as the new golden.";
      break;
    }
  }
  // Equal texts have returned above, so this fails whenever it is reached. It is here for the full
  // text of both sides, which the single line named before does not show.
  EXPECT_EQ(actual, expected) << name;
}

// The settings the runner reads must come from each case alone.
class CleanEnvironment : public ::testing::Environment {
 public:
  // Runs once, before the first test of the program. Removing the variables from this process is
  // enough, because each child starts from its environment.
  void SetUp() override {
    // Besides the runner's own settings the list holds the ones a surrounding build tool gives its
    // tests. If this suite were itself started as one shard of several, each child would otherwise
    // take that shard setting for its own and run only part of its tests. A setting newly read by
    // the runner belongs here too, or a developer's shell can change the results.
    for (const char* name : {"RUNNER_ALLOW_UNSTABLE",    "RUNNER_NOCAPTURE",
                             "RUNNER_SHUFFLE",           "RUNNER_SHUFFLE_SEED",
                             "RUNNER_TEST_THREADS",      "RUNNER_BACKTRACE",
                             "RUNNER_TIME_UNIT",         "RUNNER_TIME_INTEGRATION",
                             "RUNNER_TIME_DOCTEST",      "RUNNER_MIN_STACK",
                             "RUNNER_REPORT_FILE",       "TERM",
                             "TEST_TOTAL_SHARDS",        "TEST_SHARD_INDEX",
                             "RUNNER_TOTAL_SHARDS",      "RUNNER_SHARD_INDEX",
                             "TEST_SHARD_STATUS_FILE",   "XML_OUTPUT_FILE",
                             "TEST_PREMATURE_EXIT_FILE", "RUNNER_REPEAT"}) {
      test_support::unset_env(name);
    }
  }
};
// The variable exists so that the registration happens while globals are initialised, before the
// tests start. GoogleTest takes over ownership of the object, so it must not be deleted here.
const auto* const clean_environment = ::testing::AddGlobalTestEnvironment(new CleanEnvironment);

// Each case compares the whole error stream. The empty standard output shows that the command line
// is refused before even the "running" line is written.
TEST(RunnerE2e, CommandLineErrorsEndWithStatus101) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--bogus"}, "error: Unrecognized option: 'bogus'\n"},
      {{"--test-threads", "0"}, "error: argument for --test-threads must not be 0\n"},
      {{"--list", "--list"}, "error: Option 'list' given more than once\n"},
      {{"--ignored", "--include-ignored"},
       "error: the options --include-ignored and --ignored are mutually exclusive\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = run_sample(c.args);
    EXPECT_EQ(ran.status, 101) << c.args[0];
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(ran.out, "");
  }
}

// Splits at line ends and drops them. A final newline adds no empty line, so "a\nb\n" and "a\nb"
// both give two lines, and an empty text gives none; the cases that count lines rely on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The per-test result lines and the summary line of a serial pretty run.
std::vector<std::string> result_lines(const std::string& out) {
  std::vector<std::string> kept;
  for (const auto& line : lines_of(normalized(out))) {
    // Three kinds of lines are kept. The summary needs a test of its own because "test result:" is
    // not followed by " ... " as a test's line is. Everything else, such as captured output and
    // failure reports, is dropped, so the callers compare only the order and outcome of the tests.
    if ((line.rfind("test ", 0) == 0 && line.find(" ... ") != std::string::npos) ||
        line.rfind("test result: ", 0) == 0 || line.rfind("running ", 0) == 0) {
      kept.push_back(line);
    }
  }
  return kept;
}

// Printed after the first failure report of a process and not after later ones. The case for
// repeated runs adds it to the first of its three reports only.
const std::string kNote =
    "note: run with `RUNNER_BACKTRACE=1` environment variable to display a backtrace\n";

// Asking for help wins over a wrong argument beside it: `--test-threads=0` alone would end with
// status 101, but here it is never complained about.
TEST(RunnerE2e, HelpEndsWithStatus0) {
  const Ran ran = run_sample({"--help", "--test-threads=0"});
  EXPECT_EQ(ran.status, 0);
  // rfind with start 0 can match at position 0 only, so this asks whether the text begins with
  // "Usage: ". The same form is used throughout this code in place of a starts-with test.
  EXPECT_EQ(ran.out.rfind("Usage: ", 0), 0u) << ran.out;
  EXPECT_EQ(ran.err, "");
}

// The setting is read only when tests are about to run. The same bad value that stops a run must
// leave a listing with the same filter unharmed.
TEST(RunnerE2e, BadThreadCountSettingStopsARunButNotAListing) {
  for (const char* value : {"0", "lots"}) {
    const Env env = {{"RUNNER_TEST_THREADS", value}};
    const Ran ran = run_sample({"passes"}, env);
    EXPECT_EQ(ran.status, 101) << value;
    // The leading newline ties the message to the start of a line of its own, below the line that
    // names the failing thread. Only parts of the error stream are compared, since that first line
    // holds a thread id.
    EXPECT_NE(ran.err.find(std::string("\nRUNNER_TEST_THREADS is `") + value +
                           "`, should be a positive integer.\n"),
              std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find("thread 'main' ("), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out, "");
    const Ran listed = run_sample({"--list", "passes"}, env);
    EXPECT_EQ(listed.status, 0) << value;
    // The filter matches anywhere in a name, so "passes" selects three tests; the count line below
    // speaks of the selection and not of all 14 entries.
    EXPECT_EQ(listed.out,
              "passes: test\npasses_printing: test\npasses_thread_printing: test\n\n3 tests, 0 "
              "benchmarks\n");
  }
}

// A fixed run of the sample in each format: every test kind, outcome and
// section a report writes, byte for byte.
TEST(RunnerE2e, SerialRunsMatchTheGoldens) {
  struct Case {
    std::vector<std::string> args;
    const char* golden;
    // Handed on to expect_golden, which doubles the backslashes of the source path for JSON on
    // Windows.
    bool json = false;
    Env env = {};
  };
  // `-q` and `--format terse` are held against one golden, so the two spellings must print the
  // same bytes. The JSON and JUnit formats need both halves of the unstable unlock. One worker
  // throughout, because with more the results arrive in the order the tests finish.
  const Case cases[] = {
      {{"--test-threads", "1"}, "pretty_serial.txt"},
      {{"--test-threads", "1", "-q"}, "terse_serial.txt"},
      {{"--test-threads=1", "--format", "terse"}, "terse_serial.txt"},
      {{"--test-threads", "1", "--format", "json", "-Zunstable-options"},
       "json_serial.txt",
       true,
       kUnstable},
      {{"--test-threads", "1", "--format", "junit", "-Zunstable-options"},
       "junit_serial.txt",
       false,
       kUnstable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const Ran ran = run_sample(c.args, c.env);
    // The sample holds tests that fail on purpose, so a complete run always ends with 101; a 0
    // here would mean that failures were not counted.
    EXPECT_EQ(ran.status, 101);
    expect_golden(c.golden, without_times(ran.out), c.json);
    EXPECT_EQ(ran.err, "");
  }
}

// Failed typed assertions and checks as a test author sees them: the
// values printed by kind, checks reported one by one with their context,
// and the test failing when it ends.
TEST(RunnerE2e, TypedAssertionsAndChecksReportTheirFailures) {
  const Ran ran = run(ASSERTION_SAMPLES_EXE, {"--test-threads", "1"});
  EXPECT_EQ(ran.status, 101);
  // Columns are replaced but line numbers are not. Adding or removing a line above a failing
  // assertion in the sample source therefore changes this golden, which then has to be approved
  // again.
  expect_golden("assertions_serial.txt", normalized(ran.out));
  EXPECT_EQ(ran.err, "");
}

TEST(RunnerE2e, TerseRunOfTwoHundredPassingTests) {
  // A terse run breaks its row of dots after 87 and writes the count so far: 87, then 174. The
  // remaining 200 - 174 = 26 dots end without a count, and the summary follows on the next line.
  const std::string dots(87, '.');
  const std::string expected = "\nrunning 200 tests\n" + dots + " 87/200\n" + dots + " 174/200\n" +
                               std::string(26, '.') +
                               "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 measured; "
                               "0 filtered out; finished in X.XXs\n\n";
  // Default worker count (parallel on most machines) and a single worker.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q"}, std::vector<std::string>{"-q", "--test-threads", "1"}}) {
    // The text must be the same for any number of workers. In this format a passing test leaves
    // only a dot, so the order in which tests finish cannot be seen.
    const Ran ran = run(MANY_PASSING_EXE, args);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(normalized(ran.out), expected);
    EXPECT_EQ(ran.err, "");
  }
}

TEST(RunnerE2e, Listings) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Sorted by name with tests and benchmarks mixed, 2 benchmarks and 12 tests. The listing keeps
  // this order whatever the order of the filters on the command line.
  const std::string all_names =
      "a: benchmark\nabc: benchmark\nfails_plain: test\nfails_should_panic_without_panic: test\n"
      "fails_with_output: test\nfails_wrong_panic_message: test\nignored_plain: test\n"
      "ignored_slow: test\nignored_with_message: test\npasses: test\npasses_printing: test\n"
      "passes_thread_printing: test\nshould_panic_any: test\nshould_panic_with_message: test\n";
  // The rules to keep: a plain filter matches anywhere in a name, so "ab" finds only "abc", while
  // `--exact a` finds only "a". Several filters add up and several skips each remove. A count of
  // one is written in the singular. The blank line before the counts separates them from the
  // names, so it is absent when nothing is listed, and `-q` leaves out the counts altogether.
  const Case cases[] = {
      {{"--list"}, all_names + "\n12 tests, 2 benchmarks\n"},
      // A JUnit listing is the pretty one; --bench changes nothing in a listing.
      {{"--list", "--bench", "--format", "junit", "-Zunstable-options"},
       all_names + "\n12 tests, 2 benchmarks\n"},
      {{"--list", "-q"}, all_names},
      {{"--list", "ab"}, "abc: benchmark\n\n0 tests, 1 benchmark\n"},
      {{"--list", "--exact", "passes", "abc"},
       "abc: benchmark\npasses: test\n\n1 test, 1 benchmark\n"},
      {{"--list", "--exact", "a"}, "a: benchmark\n\n0 tests, 1 benchmark\n"},
      {{"--list", "--ignored"},
       "ignored_plain: test\nignored_slow: test\nignored_with_message: test\n\n3 tests, 0 "
       "benchmarks\n"},
      {{"--list", "no_such_test"}, "0 tests, 0 benchmarks\n"},
      {{"--list", "--skip", "fails", "--skip", "ignored", "--skip", "passes", "--skip", "should"},
       "a: benchmark\nabc: benchmark\n\n0 tests, 2 benchmarks\n"},
  };
  for (const Case& c : cases) {
    // The unlock setting goes to every case for simplicity. On its own it must not change a
    // listing; only the case that also passes `-Z` makes use of it.
    const Ran ran = run_sample(c.args, kUnstable);
    EXPECT_EQ(ran.status, 0) << c.args.back();
    EXPECT_EQ(ran.out, c.out) << c.args.back();
    EXPECT_EQ(ran.err, "") << c.args.back();
  }
}

TEST(RunnerE2e, JsonListingCountsIgnoredTests) {
  struct Case {
    std::vector<std::string> args;
    std::string completed;
  };
  // "ignored" counts what a run with the same options would skip. `--include-ignored` would run
  // those three tests, so the count falls to 0 while the totals stay the same.
  const Case cases[] = {
      {{},
       R"({ "type": "suite", "event": "completed", "tests": 12, "benchmarks": 2, "total": 14, "ignored": 3 })"},
      {{"--include-ignored"},
       R"({ "type": "suite", "event": "completed", "tests": 12, "benchmarks": 2, "total": 14, "ignored": 0 })"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--list", "--format", "json", "-Z", "unstable-options"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run_sample(args, kUnstable);
    EXPECT_EQ(ran.status, 0);
    const auto lines = lines_of(ran.out);
    // One line that opens the discovery, one for each of the 14 entries and one that closes it.
    // This must hold before the first and last lines are looked at, since an empty list has
    // neither.
    ASSERT_EQ(lines.size(), 16u) << ran.out;
    EXPECT_EQ(lines.front(), R"({ "type": "suite", "event": "discovery" })");
    EXPECT_EQ(lines.back(), c.completed);
  }
}

TEST(RunnerE2e, FiltersSkipsAndIgnoredModes) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;
  };
  const std::string ok_tail = "0 measured; ";
  // In every case the tests selected and those filtered out add up to 14. After `--` an argument
  // is a filter even if it looks like an option, so "--list" there selects nothing. "should"
  // matches three tests, fails_should_panic_without_panic among them, and all three expect a
  // panic, so `--exclude-should-panic` leaves none. Ignored tests appear in the count of the tests
  // run and do not make the run fail.
  const Case cases[] = {
      {{"passes"},
       0,
       {"running 3 tests", "test passes ... ok", "test passes_printing ... ok",
        "test passes_thread_printing ... ok",
        "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 11 filtered out; finished "
        "in X.XXs"}},
      {{"--exact", "passes", "should_panic_any"},
       0,
       {"running 2 tests", "test passes ... ok", "test should_panic_any - should panic ... ok",
        "test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; finished "
        "in X.XXs"}},
      {{"--exact", "pass"},
       0,
       {"running 0 tests",
        "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out; finished "
        "in X.XXs"}},
      // Non-ASCII arguments are text (read as UTF-8 on every system).
      {{"caf\xC3\xA9"},
       0,
       {"running 0 tests",
        "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out; finished "
        "in X.XXs"}},
      {{"--", "--list"},
       0,
       {"running 0 tests",
        "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out; finished "
        "in X.XXs"}},
      {{"pass", "--skip", "printing", "--skip", "fails"},
       0,
       {"running 1 test", "test passes ... ok",
        "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 13 filtered out; finished "
        "in X.XXs"}},
      {{"ignored"},
       0,
       {"running 3 tests", "test ignored_plain ... ignored", "test ignored_slow ... ignored, slow",
        "test ignored_with_message ... ignored, needs a network",
        "test result: ok. 0 passed; 0 failed; 3 ignored; 0 measured; 11 filtered out; finished "
        "in X.XXs"}},
      {{"--ignored"},
       101,
       {"running 3 tests", "test ignored_plain ... FAILED", "test ignored_slow ... ok",
        "test ignored_with_message ... ok",
        "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 11 filtered out; "
        "finished in X.XXs"}},
      {{"--include-ignored", "ignored_", "passes"},
       101,
       {"running 6 tests", "test ignored_plain ... FAILED", "test ignored_slow ... ok",
        "test ignored_with_message ... ok", "test passes ... ok", "test passes_printing ... ok",
        "test passes_thread_printing ... ok",
        "test result: FAILED. 5 passed; 1 failed; 0 ignored; 0 measured; 8 filtered out; "
        "finished in X.XXs"}},
      {{"--exclude-should-panic", "-Zunstable-options", "should"},
       0,
       {"running 0 tests",
        "test result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 14 filtered out; finished "
        "in X.XXs"}},
  };
  for (const Case& c : cases) {
    // A single worker makes the result lines come in the order of the names, which the comparison
    // of whole line lists needs.
    std::vector<std::string> args = {"--test-threads", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run_sample(args, kUnstable);
    EXPECT_EQ(ran.status, c.status) << c.args[0];
    EXPECT_EQ(result_lines(ran.out), c.lines) << ran.out;
  }
}

TEST(RunnerE2e, BenchmarksRunWithBenchAndOnceAsTestsOtherwise) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;
  };
  // Names are padded only when benchmarks are measured, and only to the longest benchmark: "a"
  // gets two blanks to reach the width of "abc", while the longer "fails_plain" plays no part. A
  // measured benchmark counts as measured and not as passed, so the second case reports 0 passed
  // and still ends with 0.
  const Case cases[] = {
      // Without --bench a benchmark runs once, like a test, and is not padded.
      {{"a"},
       101,
       {"running 3 tests", "test a ... ok", "test abc ... ok", "test fails_plain ... FAILED",
        "test result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 11 filtered out; "
        "finished in X.XXs"}},
      // --bench alone: tests are reported ignored, benchmarks measured after them.
      {{"--bench", "a"},
       0,
       {"running 3 tests", "test fails_plain ... ignored", "test a   ... bench: N ns/iter (+/- N)",
        "test abc ... bench: N ns/iter (+/- N)",
        "test result: ok. 0 passed; 0 failed; 1 ignored; 2 measured; 11 filtered out; finished "
        "in X.XXs"}},
      // --bench with --test: tests run too.
      {{"--bench", "--test", "a"},
       101,
       {"running 3 tests", "test fails_plain ... FAILED", "test a   ... bench: N ns/iter (+/- N)",
        "test abc ... bench: N ns/iter (+/- N)",
        "test result: FAILED. 0 passed; 1 failed; 0 ignored; 2 measured; 11 filtered out; "
        "finished in X.XXs"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--test-threads", "1", "--skip", "ignored"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // With these skips, "a" keeps the two benchmarks and "fails_plain" only.
    args.insert(args.end(), {"--skip", "should", "--skip", "fails_w", "--skip", "pass"});
    // No unlock setting is passed, so `--bench` and `--test` must be accepted without it.
    const Ran ran = run_sample(args);
    EXPECT_EQ(ran.status, c.status) << c.args[0];
    EXPECT_EQ(result_lines(ran.out), c.lines) << ran.out;
  }
}

TEST(RunnerE2e, FailFastInTheSerialLoop) {
  // The order by name decides what is seen: "a" and "abc" pass, "fails_plain" fails, and the other
  // 11 tests are never started. They appear in no count, so the summary adds up to 3 although the
  // heading says 14; in particular they are not "filtered out".
  const Ran ran =
      run_sample({"--fail-fast", "-Zunstable-options", "--test-threads", "1"}, kUnstable);
  EXPECT_EQ(ran.status, 101);
  EXPECT_EQ(
      normalized(ran.out),
      with_native_source_path(
          "\nrunning 14 tests\n"
          "test a ... ok\n"
          "test abc ... ok\n"
          "test fails_plain ... FAILED\n"
          "\nfailures:\n\n"
          "---- fails_plain stdout ----\n"
          "\nthread 'fails_plain' (TID) panicked at selftests/runner_e2e/sample_tests.cpp:26:COL:\n"
          "plain failure message\n" +
          kNote +
          "\n\nfailures:\n"
          "    fails_plain\n"
          "\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 0 filtered "
          "out; finished in X.XXs\n\n"));
  EXPECT_EQ(ran.err, "");
}

TEST(RunnerE2e, FailFastInTheParallelLoop) {
  // With two workers another test may still be running when the first failure arrives. Its result
  // must not be reported, whichever way it ends.
  const Ran ran =
      run_sample({"--fail-fast", "-Zunstable-options", "--test-threads", "2"}, kUnstable);
  EXPECT_EQ(ran.status, 101);
  // Two workers: the run stops at whichever failure comes first, before any
  // test after the first four failing ones is started.
  std::size_t failed_lines = 0;
  for (const auto& line : lines_of(ran.out)) {
    if (line.rfind("test ", 0) == 0 && line.find(" ... FAILED") != std::string::npos) {
      ++failed_lines;
    }
  }
  // Exactly one, even though four failing tests stand next to each other in the order and two of
  // them may run at once.
  EXPECT_EQ(failed_lines, 1u) << ran.out;
  // The ignored and passing tests come after the four failing ones in the order, so none of them
  // may have been reached.
  EXPECT_EQ(ran.out.find("test ignored"), std::string::npos) << ran.out;
  EXPECT_EQ(ran.out.find("test passes"), std::string::npos) << ran.out;
  // Only "a" and "abc" can pass before a failure, and either may still be running when it comes,
  // hence anything from 0 to 2.
  EXPECT_TRUE(std::regex_search(
      ran.out, std::regex("\ntest result: FAILED\\. [0-2] passed; 1 failed; 0 ignored; 0 measured; "
                          "0 filtered out; finished in [0-9.]+s\n\n$")))
      << ran.out;
}

// A folder for one test's files, removed with everything in it when the object goes out of scope,
// also when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // The process id keeps suites that run at the same time apart, and the counter keeps the
    // folders of one process apart.
    path_ = std::filesystem::temp_directory_path() /
            ("runner_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The overload with an error code does not throw. An exception out of a destructor would end
    // the whole test program, while a folder that cannot be removed is no reason to fail.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // `name` is UTF-8 text.
  std::filesystem::path operator/(const char* name) const {
    // Names are converted explicitly because on Windows a plain char string is read in the
    // system's code page, which would turn a non-ASCII name into another one.
    return path_ / platform::path_from_utf8(name);
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// One run with three sinks at once: the console report, a report file and
// the log file, each in full, and what the runner says on its error stream.
TEST(RunnerE2e, ARunWithSeveralSinksMatchesTheGolden) {
  TempDir dir;
  const auto report = dir / "report.xml";
  const auto log = dir / "run.log";
  // A copy, because the unlock setting is shared by many cases and the report file is wanted here
  // only.
  Env env = kUnstable;
  env.emplace_back("RUNNER_REPORT_FILE", "junit:" + platform::path_to_utf8(report));
  const Ran ran = run_sample(
      {"--test-threads", "1", "-Zunstable-options", "--logfile", platform::path_to_utf8(log)}, env);
  EXPECT_EQ(ran.status, 101);
  // The four outputs are joined under headings so that one golden covers them and their relation.
  // The error stream and the log file go in as they are: without `--report-time` the log holds no
  // times, and neither of them holds a thread id.
  const std::string all = "==> console <==\n" + without_times(ran.out) +
                          "\n==> error stream <==\n" + ran.err + "\n==> report file (junit) <==\n" +
                          without_times(read_file(report)) + "\n==> log file <==\n" +
                          read_file(log);
  expect_golden("several_sinks.txt", all);
}

TEST(RunnerE2e, LogFileOfARun) {
  TempDir dir;
  const auto log = dir / "run.log";
  const Ran ran = run_sample({"--test-threads", "1", "--logfile", log.string()});
  EXPECT_EQ(ran.status, 101);
  // The warning ends without a newline. Whatever is written next to the error stream follows on
  // the same line, as the case of a log file that cannot be created shows.
  EXPECT_EQ(ran.err, "warning: `--logfile` is deprecated");
  // Each entry is the outcome, then the name, and a message stands between the two. A message of
  // several lines therefore pushes the name to the end of its last line. The log is not
  // normalised, so the column in "34:37" is compared as well.
  EXPECT_EQ(
      read_file(log),
      with_native_source_path(
          "ok a\n"
          "ok abc\n"
          "failed fails_plain\n"
          "failed: test did not panic as expected at selftests/runner_e2e/sample_tests.cpp:34:37 "
          "fails_should_panic_without_panic\n"
          "failed fails_with_output\n"
          "failed: panic did not contain expected string\n"
          "      panic message: \"some other text\"\n"
          " expected substring: \"expected text\" fails_wrong_panic_message\n"
          "ignored ignored_plain\n"
          "ignored: slow ignored_slow\n"
          "ignored: needs a network ignored_with_message\n"
          "ok passes\n"
          "ok passes_printing\n"
          "ok passes_thread_printing\n"
          "ok should_panic_any\n"
          "ok should_panic_with_message\n"));
}

TEST(RunnerE2e, LogFileNamesAreUtf8Text) {
  TempDir dir;
  // A blank and characters of two and three bytes. If the child read the name in another encoding
  // it would write to a different file, and read_file would find nothing under this one.
  const auto log = dir / "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.log";
  const Ran ran = run_sample({"--exact", "passes", "--logfile", platform::path_to_utf8(log)});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(read_file(log), "ok passes\n");
}

TEST(RunnerE2e, LogFileWithTimesAndOfAListing) {
  TempDir dir;
  const auto timed = dir / "timed.log";
  const Ran ran = run_sample({"--test-threads", "1", "--report-time", "-Zunstable-options",
                              "--logfile", timed.string(), "--exact", "passes", "ignored_plain"},
                             kUnstable);
  EXPECT_EQ(ran.status, 0);
  const std::string text = read_file(timed);
  // regex_match must cover the whole text, so no further line may be in the log. The time has
  // three decimals and is given only to a test that ran; the ignored one has none.
  EXPECT_TRUE(
      std::regex_match(text, std::regex("ignored ignored_plain\nok passes <[0-9]+\\.[0-9]{3}s>\n")))
      << text;

  const auto listed = dir / "list.log";
  // In the log of a listing the kind comes first, then the name, and no counts follow. "passes_"
  // does not match "passes", which is why that test is absent.
  const Ran list = run_sample({"--list", "--logfile", listed.string(), "abc", "passes_"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(read_file(listed),
            "benchmark abc\ntest passes_printing\ntest passes_thread_printing\n");
}

TEST(RunnerE2e, LogFileThatCannotBeCreated) {
  TempDir dir;
  // The folder "missing" is never created, so opening the file must fail; the runner is not
  // expected to create folders for it.
  const auto log = dir / "missing" / "run.log";
  for (const bool list : {false, true}) {
    std::vector<std::string> args = {"--logfile", log.string()};
    if (list)
      args.push_back("--list");
    // Run and listing give the same text, including the words "when listing tests", which are a
    // fixed prefix and say nothing about the mode. The empty standard output shows that the file
    // is opened before anything is printed.
    const Ran ran = run_sample(args);
    EXPECT_EQ(ran.status, 101);
    EXPECT_EQ(ran.out, "");
#if defined(_WIN32)
    // The log file is opened by the C runtime, whose errno is not the
    // system's numbering there.
    const std::string missing = "No such file or directory (C runtime error ENOENT)";
#else
    const std::string missing = "No such file or directory (os error 2)";
#endif
    EXPECT_EQ(ran.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: " +
                  log.string() + ": " + missing + "\n");
  }
}

#if !defined(_WIN32)
bool ends_with(const std::string& text, const std::string& end) {
  // The length is compared first because the subtraction is unsigned: with a shorter text it would
  // wrap to a huge position. Only the end is checked, since the log file cases put a deprecation
  // warning in front of the error.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A report file or the log file that cannot be created or written is named
// in the error, after the fixed prefix, in a run and in a listing.
TEST(RunnerE2e, FileErrorsNameTheFile) {
  TempDir dir;
  // A folder stands in for a file that cannot be opened: opening it for writing fails on POSIX
  // systems whoever runs the suite, root included, which a file without write permission would not
  // ensure.
  const std::string directory = platform::path_to_utf8(dir / "a_directory");
  std::filesystem::create_directory(directory);
  const std::string is_directory = "Is a directory (os error 21)";
  const std::string full = "No space left on device (os error 28)";
  struct Case {
    const char* label;
    std::vector<std::string> args;  // after "--exact passes"
    Env env;
    std::string path;
    std::string error;
  };
  auto report_file = [](const std::string& value) {
    return Env{{"RUNNER_ALLOW_UNSTABLE", "1"}, {"RUNNER_REPORT_FILE", value}};
  };
  // The first four cases fail when the file is opened, the other four open it and fail when
  // writing, as /dev/full refuses every byte with "no space left". Both must end in the same form
  // of message. The XML output file needs no `-Z`, while the runner's own report file needs both
  // halves of the unlock.
  const Case cases[] = {
      {"log file, run", {"--logfile", directory}, {}, directory, is_directory},
      {"log file, listing", {"--list", "--logfile", directory}, {}, directory, is_directory},
      {"report file, run",
       {"-Zunstable-options"},
       report_file("json:" + directory),
       directory,
       is_directory},
      {"XML output file, listing",
       {"--list"},
       {{"XML_OUTPUT_FILE", directory}},
       directory,
       is_directory},
      // Opened, then a write fails.
      {"log file written", {"--logfile", "/dev/full"}, {}, "/dev/full", full},
      {"log file of a listing written",
       {"--list", "--logfile", "/dev/full"},
       {},
       "/dev/full",
       full},
      {"report file written",
       {"-Zunstable-options"},
       report_file("json:/dev/full"),
       "/dev/full",
       full},
      {"XML output file written", {}, {{"XML_OUTPUT_FILE", "/dev/full"}}, "/dev/full", full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"--exact", "passes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run_sample(args, c.env);
    EXPECT_EQ(ran.status, 101);
    const std::string expected =
        "error: io error when listing tests: " + c.path + ": " + c.error + "\n";
    EXPECT_TRUE(ends_with(ran.err, expected)) << ran.err;
  }
}

// Writing past the file-size limit (`ulimit -f`) is an input/output error
// the runner reports like any other, not a death by SIGXFSZ.
TEST(RunnerE2e, AFileOverTheSizeLimitIsAnIoError) {
  TempDir dir;
  // Neither file exists beforehand. With a limit of 0 blocks it can still be created, but its
  // first byte is already over the limit.
  const std::string log = platform::path_to_utf8(dir / "run.log");
  const std::string xml = platform::path_to_utf8(dir / "report.xml");
  struct Case {
    const char* label;
    std::vector<std::string> args;  // after "--exact passes"
    Env env;
    std::string path;
  };
  const Case cases[] = {
      {"log file, run", {"--logfile", log}, {}, log},
      {"log file, listing", {"--list", "--logfile", log}, {}, log},
      {"XML output file, run", {}, {{"XML_OUTPUT_FILE", xml}}, xml},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The shell sets the limit, then becomes the runner.
    std::vector<std::string> args = {"-c", "ulimit -f 0 && exec \"$0\" \"$@\"", SAMPLE_EXE,
                                     "--exact", "passes"};
    // `sh -c` takes the argument after the script as $0, here the runner, and the rest as "$@".
    // The case's own arguments are added at the end and so reach the runner behind "--exact
    // passes".
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run("/bin/sh", args, c.env);
    // By default SIGXFSZ ends a process. Because of the `exec` the runner is the very process that
    // was started, so a death by that signal would be seen here and not be hidden behind the
    // shell's exit status.
    EXPECT_EQ(ran.signal, 0);
    EXPECT_EQ(ran.status, 101);
    EXPECT_TRUE(ends_with(ran.err, "error: io error when listing tests: " + c.path +
                                       ": File too large (os error 27)\n"))
        << ran.err;
  }
}

#endif

// Reports with run times in them, with every time written as T.
// RUNNER_REPORT_FILE writes a second report to a file, the same bytes the
// console would get in that format, while the console report stays as it is.
TEST(RunnerE2e, ReportFileBesideTheConsoleReport) {
  TempDir dir;
  // One test that passes, one that fails and one that is ignored, so each report has all three
  // outcomes to write.
  const std::vector<std::string> selection = {
      "--test-threads", "1", "--exact", "passes", "fails_plain", "ignored_with_message"};
  // Takes the extra arguments by value and puts the selection in front of them, so the last
  // argument stays the case's own; the loop below recognises a listing by it.
  auto with = [&selection](std::vector<std::string> more) {
    more.insert(more.begin(), selection.begin(), selection.end());
    return more;
  };
  // The reference: no report file and no unstable option at all. Each run with a report file must
  // leave the console exactly as it is here.
  const Ran plain = run_sample(selection);
  ASSERT_EQ(plain.status, 101);
  struct Case {
    std::string format;
    std::vector<std::string> args;  // besides the selection
  };
  const Case cases[] = {
      {"junit", {"-Zunstable-options"}},
      {"json", {"-Zunstable-options"}},
      {"terse", {"-Zunstable-options"}},
      {"json", {"-Zunstable-options", "--list"}},
  };
  for (const Case& c : cases) {
    // The two JSON cases write to the same file name, one after the other. The second comparison
    // therefore also shows that an older report is replaced and not added to.
    const auto path = dir / ("report." + c.format).c_str();
    Env env = kUnstable;
    env.emplace_back("RUNNER_REPORT_FILE", c.format + ":" + platform::path_to_utf8(path));
    // Three runs are compared: `both` writes the report file beside the normal console report,
    // `console` prints the same format to the console, and `alone` has no report file. The file
    // must equal `console`, and the console output of `both` must equal `alone`.
    const Ran both = run_sample(with(c.args), env);
    std::vector<std::string> console_args = with(c.args);
    console_args.insert(console_args.end(), {"--format", c.format});
    const Ran console = run_sample(console_args, kUnstable);
    const bool list = c.args.back() == "--list";
    SCOPED_TRACE(c.format + (list ? " listing" : " run"));
    EXPECT_EQ(both.status, list ? 0 : 101);
    // Two empty texts would compare equal, so an empty console report has to stop the case before
    // the comparison.
    ASSERT_NE(console.out, "");
    EXPECT_EQ(without_times(read_file(path)), without_times(console.out));
    const Ran alone = run_sample(with(c.args), kUnstable);
    EXPECT_EQ(without_times(both.out), without_times(alone.out));
    EXPECT_EQ(without_times(both.err), without_times(alone.err));
    // `plain` is a run, so a listing has nothing to compare with it.
    if (!list) {
      EXPECT_EQ(without_times(both.out), without_times(plain.out));
    }
  }
}

TEST(RunnerE2e, ReportFileOnlyWithUnstableOptions) {
  TempDir dir;
  const auto path = dir / "report.xml";
  // The first setting has neither half of the unlock, the second adds the environment half but
  // still no `-Z`.
  const Env locked = {{"RUNNER_REPORT_FILE", "junit:" + platform::path_to_utf8(path)}};
  Env unlocked_setting = locked;
  unlocked_setting.insert(unlocked_setting.end(), kUnstable.begin(), kUnstable.end());
  // Neither the setting alone nor the unlock setting without -Z writes it.
  for (const Env& env : {locked, unlocked_setting}) {
    const Ran ran = run_sample({"--exact", "passes"}, env);
    // Without the unlock the setting is passed over in silence and the run succeeds. RUNNER_REPEAT
    // behaves differently: there the run is refused.
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(RunnerE2e, BadReportFileSettingIsAnInternalFailure) {
  TempDir dir;
  const std::string in_dir = platform::path_to_utf8(dir / "r.txt");
  const std::string missing = platform::path_to_utf8(dir / "missing" / "r.txt");
  struct Case {
    std::string value;
    std::string err;  // found in standard error
  };
  // The first three values are wrong as settings: no colon, an unknown format, and a format with
  // no path behind it. The last is well formed but names a folder that does not exist, so it gives
  // the input/output error of a file that cannot be opened.
  const Case cases[] = {
      {"nonsense",
       "\nRUNNER_REPORT_FILE is `nonsense`, should be FORMAT:PATH with FORMAT one of pretty, "
       "terse, json or junit.\n"},
      {"xml:" + in_dir, "\nRUNNER_REPORT_FILE is `xml:"},
      {"junit:", "\nRUNNER_REPORT_FILE is `junit:`, should be"},
      {"junit:" + missing,
       "error: io error when listing tests: " + missing + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    Env env = kUnstable;
    env.emplace_back("RUNNER_REPORT_FILE", c.value);
    const Ran ran = run_sample({"--exact", "passes", "-Zunstable-options"}, env);
    EXPECT_EQ(ran.status, 101) << c.value;
    EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
    // Nothing on standard output means that the setting is checked, and the file opened, before
    // the run begins.
    EXPECT_EQ(ran.out, "") << c.value;
  }
}

TEST(RunnerE2e, ShuffleSeedSevenGivesAFixedOrder) {
  // Worked out with an independent implementation of the shuffle.
  const std::vector<std::string> order = {"fails_with_output",
                                          "passes",
                                          "fails_should_panic_without_panic",
                                          "fails_wrong_panic_message",
                                          "a",
                                          "passes_printing",
                                          "fails_plain",
                                          "ignored_slow",
                                          "ignored_plain",
                                          "should_panic_with_message",
                                          "should_panic_any",
                                          "passes_thread_printing",
                                          "ignored_with_message",
                                          "abc"};
  // Serial pretty run: the result lines come in the shuffled order.
  const Ran serial = run_sample(
      {"-Z", "unstable-options", "--shuffle-seed", "7", "--test-threads", "1"}, kUnstable);
  EXPECT_EQ(serial.status, 101);
  std::vector<std::string> seen;
  for (const auto& line : result_lines(serial.out)) {
    // The summary also begins with "test ", so it is sorted out here.
    if (line.rfind("test ", 0) == 0 && line.rfind("test result", 0) != 0) {
      // The name runs from position 5 to the next blank. In "test a ... ok" that blank is at 6,
      // which gives one character, "a"; a suffix such as " - should panic" is cut off in the same
      // way.
      seen.push_back(line.substr(5, line.find_first_of(" ", 5) - 5));
    }
  }
  EXPECT_EQ(seen, order) << serial.out;
  EXPECT_NE(serial.out.find("\nrunning 14 tests (shuffle seed: 7)\n"), std::string::npos);

  // Two workers, JSON events: tests are started in the same order.
  for (const Env& env :
       {kUnstable, Env{{"RUNNER_ALLOW_UNSTABLE", "1"}, {"RUNNER_SHUFFLE_SEED", "7"}}}) {
    std::vector<std::string> args = {"-Zunstable-options", "--format=json", "--test-threads", "2"};
    // An environment of one entry is the plain unlock, so the seed goes on the command line. The
    // other one already carries the seed as a setting, and both ways must lead to the same order.
    if (env.size() == 1)
      args.insert(args.end(), {"--shuffle-seed", "7"});
    const Ran parallel = run_sample(args, env);
    std::vector<std::string> started;
    for (const auto& line : lines_of(parallel.out)) {
      const auto event = nlohmann::json::parse(line);
      // The run itself also has a "started" event, so the type has to be checked too. Starts are
      // compared and not results, because with two workers the order of the results depends on how
      // long each test takes.
      if (event["event"] == "started" && event["type"] == "test") {
        started.push_back(event["name"].get<std::string>());
      }
    }
    EXPECT_EQ(started, order) << parallel.out;
    EXPECT_EQ(lines_of(parallel.out).front(),
              R"({ "type": "suite", "event": "started", "test_count": 14, "shuffle_seed": 7 })");
  }
}

TEST(RunnerE2e, CaptureOnAndOff) {
  // Captured output of a passing test is shown only with --show-output.
  const Ran hidden = run_sample({"--test-threads", "1", "--exact", "passes_printing"});
  EXPECT_EQ(hidden.status, 0);
  // The test prints two lines, and neither may appear: without `--show-output` the captured text
  // of a passing test is dropped.
  EXPECT_EQ(normalized(hidden.out),
            "\nrunning 1 test\ntest passes_printing ... ok\n\ntest result: ok. 1 passed; 0 "
            "failed; 0 ignored; 0 measured; 13 filtered out; finished in X.XXs\n\n");

  const Ran shown =
      run_sample({"--test-threads", "1", "--show-output", "passes_printing", "passes_thread"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(normalized(shown.out),
            "\nrunning 2 tests\ntest passes_printing ... ok\ntest passes_thread_printing ... ok\n"
            "\nsuccesses:\n\n"
            "---- passes_printing stdout ----\n"
            "hello from passes_printing\nprinted through the runner\n\n"
            "---- passes_thread_printing stdout ----\n"
            "printed by a spawned thread\n\n"
            "\nsuccesses:\n    passes_printing\n    passes_thread_printing\n"
            "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; "
            "finished in X.XXs\n\n");

  // Without capture the text reaches standard output while the test runs,
  // between its line start and its result.
  for (const Env& env : {Env{}, Env{{"RUNNER_NOCAPTURE", "1"}}}) {
    // `--show-output` is passed here as well. As nothing is captured, the section of successes
    // comes out empty, but the list of names after it stays.
    std::vector<std::string> args = {"--test-threads", "1", "passes_printing", "passes_thread",
                                     "--show-output"};
    // The option and the setting must have the same effect, so each pass uses only one of them.
    if (env.empty())
      args.push_back("--no-capture");
    const Ran direct = run_sample(args, env);
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(normalized(direct.out),
              "\nrunning 2 tests\ntest passes_printing ... hello from passes_printing\n"
              "printed through the runner\nok\n"
              "test passes_thread_printing ... printed by a spawned thread\nok\n"
              "\nsuccesses:\n"
              "\nsuccesses:\n    passes_printing\n    passes_thread_printing\n"
              "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 12 filtered out; "
              "finished in X.XXs\n\n");
  }

  // A failure report without capture goes to standard error as it happens.
  const Ran failing = run_sample({"--test-threads", "1", "--no-capture", "--exact", "fails_plain"});
  EXPECT_EQ(failing.status, 101);
  EXPECT_EQ(
      normalized(failing.err),
      with_native_source_path(
          "\nthread 'fails_plain' (TID) panicked at selftests/runner_e2e/sample_tests.cpp:26:COL:\n"
          "plain failure message\n" +
          kNote));
  // The report has already gone to the error stream, so the failures section holds no text and
  // only the list of names remains.
  EXPECT_EQ(
      normalized(failing.out),
      "\nrunning 1 test\ntest fails_plain ... FAILED\n\nfailures:\n\nfailures:\n    fails_plain\n"
      "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 13 filtered out; "
      "finished in X.XXs\n\n");
}

TEST(RunnerE2e, JsonRunEvents) {
  const Ran ran = run_sample({"--format", "json", "-Zunstable-options", "--test-threads", "1",
                              "--exact", "passes", "fails_plain", "ignored_with_message"},
                             kUnstable);
  EXPECT_EQ(ran.status, 101);
  // Only the event that closes the run has an "exec_time" in this output. The expected text shows
  // none on the tests, so a time that appeared there would fail the comparison.
  const std::string out =
      std::regex_replace(ran.out, std::regex("\"exec_time\": [0-9.]+"), "\"exec_time\": T");
  // The events follow the order of the names and not of the filters on the command line. An
  // ignored test gets a "started" event like any other. The note is a plain text with newlines, so
  // these are rewritten as the two characters JSON uses for them.
  EXPECT_EQ(
      normalized(out),
      with_native_source_path(
          "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n"
          "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"fails_plain\" }\n"
          "{ \"type\": \"test\", \"name\": \"fails_plain\", \"event\": \"failed\", \"stdout\": "
          "\"\\nthread 'fails_plain' (TID) panicked at "
          "selftests/runner_e2e/sample_tests.cpp:26:COL:\\nplain failure message\\n" +
              std::regex_replace(kNote, std::regex("\n"), "\\n") +
              "\" }\n"
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"ignored_with_message\" "
              "}\n"
              "{ \"type\": \"test\", \"name\": \"ignored_with_message\", \"event\": \"ignored\", "
              "\"message\": \"needs a network\" }\n"
              "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"passes\" }\n"
              "{ \"type\": \"test\", \"name\": \"passes\", \"event\": \"ok\" }\n"
              "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 1, "
              "\"ignored\": 1, \"measured\": 0, \"filtered_out\": 11, \"exec_time\": T }\n",
          /*json=*/true));
}

// The race test's source as the build records it, with the platform's path
// separator.
TEST(RunnerE2e, TheRaceTestsSourcePathUsesThePlatformsSeparator) {
  // The race test is only listed and never run, so nothing besides its executable is needed.
  const Ran ran =
      run(RACE_EXE, {"--list", "--format", "json", "-Z", "unstable-options"}, kUnstable);
  ASSERT_EQ(ran.status, 0) << ran.err;
#if defined(_WIN32)
  const std::string expected = R"("source_path": "tests\\stream_hook_race.cpp")";
#else
  const std::string expected = R"("source_path": "tests/stream_hook_race.cpp")";
#endif
  EXPECT_NE(ran.out.find(expected), std::string::npos) << ran.out;
}

// Every listed test's recorded place must point at its name in its source.
TEST(RunnerE2e, RegisteredLocationsPointAtTheNames) {
  // Two executables from different folders, so that paths are checked from more than one place in
  // the source tree.
  for (const char* exe : {SAMPLE_EXE, RACE_EXE}) {
    const Ran ran = run(exe, {"--list", "--format", "json", "-Z", "unstable-options"}, kUnstable);
    ASSERT_EQ(ran.status, 0) << exe << ran.err;
    std::size_t checked = 0;
    for (const auto& line : lines_of(ran.out)) {
      const auto event = nlohmann::json::parse(line);
      // The lines that open and close the listing describe no test and have no place to check.
      if (event["event"] != "discovered")
        continue;
      const std::string name = event["name"];
      const std::string path = event["source_path"];
      // Lines and columns count from 1 and the end column is one past the last character. "alpha"
      // from column 13 to 18 has length 5, and it is found at index 12 of its line.
      const std::size_t start_line = event["start_line"];
      const std::size_t start_col = event["start_col"];
      const std::size_t end_line = event["end_line"];
      const std::size_t end_col = event["end_col"];
      // The recorded path is relative to the project's root, so it is joined to that before
      // reading and the case does not depend on the folder the suite is started in.
      const auto source = lines_of(
          read_file(platform::path_from_utf8(PROJECT_SOURCE_DIR) / platform::path_from_utf8(path)));
      // Has to hold before the line is indexed below. The check of the start column serves the
      // same end: a column of 0 would wrap when 1 is taken from it.
      ASSERT_GE(source.size(), start_line) << name << " in " << path;
      EXPECT_EQ(end_line, start_line) << name;
      ASSERT_GE(start_col, 1u) << name;
      EXPECT_EQ(end_col - start_col, name.size()) << name;
      EXPECT_EQ(source[start_line - 1].substr(start_col - 1, name.size()), name)
          << name << " at " << path << ":" << start_line << ":" << start_col;
      ++checked;
    }
    // An executable that listed nothing would pass all the checks in the loop, so at least one
    // test must have gone through them.
    EXPECT_GT(checked, 0u) << exe;
  }
}

// Suites, fixtures and table tests ------------------------------------------

Ran run_suites(std::vector<std::string> args) {
  // Always passes the unlock setting; a case that uses an unstable option still adds `-Z` itself.
  return run(SUITE_SAMPLES_EXE, std::move(args), kUnstable);
}

TEST(RunnerE2e, SuitesFixturesAndTableRowsAreListedByTheirFullNames) {
  const Ran ran = run_suites({"--list"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Suites and the test's name are joined by "::", nested suites in order, and a table row adds
  // its label as the last part. Rows without a label are numbered from 0, as in numbers::evens.
  // Everything is sorted by the full name.
  EXPECT_EQ(ran.out,
            "a::b::deep: test\nbank::overdraw_panics: test\nbare: test\n"
            "cache::erase_works: test\ncache::eviction::oldest_goes: test\n"
            "cache::reopened: test\ncounted::fails_forty: test\ncounted::one: test\n"
            "counted::two: test\ndeposit: test\nfails_overdraw: test\n"
            "numbers::evens::0: test\nnumbers::evens::1: test\nnumbers::evens::2: test\n"
            "settings::fails_seven: test\nsettings::one: test\n"
            "squares::fails_off_by_one: test\nsquares::three: test\nsquares::zero: test\n"
            "store::erase_works: test\n\n20 tests, 0 benchmarks\n");
}

TEST(RunnerE2e, FullNamesAreWhatFiltersAndExactMatch) {
  struct Case {
    std::vector<std::string> args;
    std::string listed;
  };
  // A plain filter looks anywhere in the full name, so "erase_works" finds the test in both suites
  // and "cache::" also reaches into the nested suite. Skipping "::" leaves the tests outside any
  // suite and any table; skipping "fails" then takes fails_overdraw away.
  const Case cases[] = {
      {{"erase_works"}, "cache::erase_works: test\nstore::erase_works: test\n"},
      {{"--exact", "cache::erase_works"}, "cache::erase_works: test\n"},
      // A bare name is not the full name of a test in a suite.
      {{"--exact", "erase_works"}, ""},
      {{"cache::"},
       "cache::erase_works: test\ncache::eviction::oldest_goes: test\ncache::reopened: test\n"},
      {{"--exact", "squares::three"}, "squares::three: test\n"},
      {{"--skip", "::", "--skip", "fails"}, "bare: test\ndeposit: test\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--list", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = run_suites(args);
    EXPECT_EQ(ran.status, 0) << c.args.back();
    EXPECT_EQ(ran.out, c.listed) << c.args.back();
  }
}

TEST(RunnerE2e, FixtureTearDownRunsWhenTheBodyFails) {
  const Ran failed = run_suites({"--exact", "fails_overdraw", "--test-threads", "1"});
  EXPECT_EQ(failed.status, 101);
  // The heading and the fixture's first output are searched for as one text, so the set-up must be
  // the first thing this test printed.
  const std::size_t set_up = failed.out.find("---- fails_overdraw stdout ----\nset up\n");
  ASSERT_NE(set_up, std::string::npos) << failed.out;
  // Searching from the set-up onwards checks the order as well: a "torn down" before it would not
  // count.
  const std::size_t torn_down = failed.out.find("torn down\n", set_up);
  EXPECT_NE(torn_down, std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("overdrawn\n", set_up), std::string::npos) << failed.out;

  // A passing body sees the fixture's members; the output shows both ends.
  const Ran passed = run_suites({"--exact", "deposit", "--show-output"});
  EXPECT_EQ(passed.status, 0) << passed.out;
  // The two lines follow each other directly because the passing body prints nothing.
  EXPECT_NE(passed.out.find("---- deposit stdout ----\nset up\ntorn down\n"), std::string::npos)
      << passed.out;
}

TEST(RunnerE2e, EachTableRowIsATestOfItsOwn) {
  const Ran ran = run_suites({"squares", "--test-threads", "1"});
  EXPECT_EQ(ran.status, 101);
  EXPECT_NE(ran.out.find("test squares::three ... ok\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("test squares::zero ... ok\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("test squares::fails_off_by_one ... FAILED\n"), std::string::npos)
      << ran.out;
  // The values are those of the failing row, and the other two rows still run and pass: a failure
  // in one row does not end the table.
  EXPECT_NE(ran.out.find("  left: 4\n right: 5\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("2 passed; 1 failed;"), std::string::npos) << ran.out;
}

// A row is a const reference to the rows' own type (the sample calls a
// member template on it and binds it to names), and each row of a fixture
// table runs on a fixture of its own: the count starts at 0 for every row.
TEST(RunnerE2e, TableRowsHaveTheirTypeAndFixtureRowsAFixtureEach) {
  const Ran ran = run_suites({"settings", "counted", "--test-threads", "1", "--show-output"});
  EXPECT_EQ(ran.status, 101);
  // Result lines for rows that pass and rows that fail, from a plain table and from one with a
  // fixture. Each row reports under its own full name.
  for (const char* line : {"test settings::one ... ok\n", "test settings::fails_seven ... FAILED\n",
                           "test counted::one ... ok\n", "test counted::two ... ok\n",
                           "test counted::fails_forty ... FAILED\n"})
    EXPECT_NE(ran.out.find(line), std::string::npos) << line << ran.out;
  EXPECT_NE(ran.out.find("---- settings::one stdout ----\none passed\n"), std::string::npos)
      << ran.out;
  // The counter's set-up line appears in the output of this row and again in that of fails_forty
  // below, which it could not do if the fixture were set up once for the whole table.
  EXPECT_NE(ran.out.find("---- counted::two stdout ----\ncounter set up\n"), std::string::npos)
      << ran.out;
  // A failed expression shows its source text and also the values on both sides. The text contains
  // a call with template arguments, whose angle brackets must not be mistaken for the comparison.
  EXPECT_NE(ran.out.find("assertion `row.as<long>() < 5` failed\n  left: 7\n right: 5\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("---- counted::fails_forty stdout ----\ncounter set up\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("assertion `left < right` failed\n  left: 40\n right: 3\n"),
            std::string::npos)
      << ran.out;
}

TEST(RunnerE2e, JunitSplitsASuitesNameIntoClassAndName) {
  const Ran ran = run_suites({"--exact", "cache::eviction::oldest_goes", "numbers::evens::1",
                              "--format", "junit", "-Z", "unstable-options"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The split is at the last "::", so everything before it, nested suites included, becomes the
  // class. The integration test below keeps its full name, since its class is already taken by the
  // kind.
  EXPECT_NE(ran.out.find(R"(classname="cache::eviction" name="oldest_goes")"), std::string::npos)
      << ran.out;
  // An integration test's class is its kind, whatever its name.
  EXPECT_NE(ran.out.find(R"(classname="integration" name="numbers::evens::1")"), std::string::npos)
      << ran.out;
}

// Every listed place points at the name as declared: the last part of the
// full name, or for a table row the part before the row's label.
TEST(RunnerE2e, SuiteFixtureAndTableLocationsPointAtTheDeclaredNames) {
  const Ran ran = run_suites({"--list", "--format", "json", "-Z", "unstable-options"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  // All of these tests come from one source file, so it is read once before the loop.
  const auto source =
      lines_of(read_file(platform::path_from_utf8(PROJECT_SOURCE_DIR) /
                         platform::path_from_utf8("selftests/runner_e2e/suite_samples.cpp")));
  std::size_t checked = 0;
  for (const auto& line : lines_of(ran.out)) {
    const auto event = nlohmann::json::parse(line);
    if (event["event"] != "discovered")
      continue;
    std::string name = event["name"];
    // The listing does not say which tests are table rows, so they are recognised by the prefix of
    // their table. A new table in the sample needs its prefix added here, or its row label would
    // be looked for in the source.
    const bool row = name.rfind("squares::", 0) == 0 || name.rfind("numbers::evens::", 0) == 0 ||
                     name.rfind("settings::", 0) == 0 || name.rfind("counted::", 0) == 0;
    // For "numbers::evens::1" the label goes first, leaving "numbers::evens". The part behind the
    // last "::" is then "evens", the name as it is written in the source.
    if (row)
      name.erase(name.rfind("::"));
    const std::size_t last = name.rfind("::");
    const std::string declared = last == std::string::npos ? name : name.substr(last + 2);
    const std::size_t start_line = event["start_line"];
    const std::size_t start_col = event["start_col"];
    const std::size_t end_col = event["end_col"];
    ASSERT_GE(source.size(), start_line) << name;
    ASSERT_GE(start_col, 1u) << name;
    EXPECT_EQ(end_col - start_col, declared.size()) << name;
    // One character more than the name is compared. The name is the last argument of its macro, so
    // a closing bracket must follow, and a place that points at the beginning of a longer name is
    // noticed.
    EXPECT_EQ(source[start_line - 1].substr(start_col - 1, declared.size() + 1), declared + ")")
        << name << " at " << start_line << ":" << start_col;
    ++checked;
  }
  // Must be equal to the number of tests in the listing above; a test added to the sample changes
  // both.
  EXPECT_EQ(checked, 20u);
}

TEST(RunnerE2e, TwoTestsWithOneFullNameStopTheRunnerBeforeAnythingRuns) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--list"}}) {
    // The refusal comes before the command line makes a difference: a run and a listing end in the
    // same way, with nothing on standard output.
    const Ran ran = run(DUPLICATE_NAMES_EXE, args);
    EXPECT_EQ(ran.status, 101);
    EXPECT_EQ(ran.out, "");
    const std::string path = platform::path_to_utf8(
        platform::path_from_utf8("selftests/runner_e2e/duplicate_names.cpp").make_preferred());
    // Both tests are called suite::twice although the second stands in a C++ namespace of its own,
    // since a namespace is no part of the full name. Column 15 is the name after two blanks and
    // the 12 characters of "RUNNER_TEST(".
    EXPECT_NE(ran.err.find("\nduplicate test name `suite::twice`: first registered at " + path +
                           ":5:15, again at " + path + ":10:15\n"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(ran.err.rfind("\nthread 'main' (", 0), 0u) << ran.err;
  }
}

TEST(RunnerE2e, TwoRowsWithOneFullNameAreNamedByTheirRows) {
  const Ran ran = run(DUPLICATE_ROWS_EXE, {"--list"});
  EXPECT_EQ(ran.status, 101);
  EXPECT_EQ(ran.out, "");
  const std::string path = platform::path_to_utf8(
      platform::path_from_utf8("selftests/runner_e2e/duplicate_rows.cpp").make_preferred());
  // Both rows stand at the table's name.
  EXPECT_NE(ran.err.find("\nduplicate test name `ports::http`: first registered at " + path +
                         ":11:27 (row 0), again at " + path + ":11:27 (row 2)\n"),
            std::string::npos)
      << ran.err;
}

// The library reads where a test's name stands by the rule of the compiler
// that built the test file, not its own.
TEST(RunnerE2e, ATestFileBuiltByAnotherCompilerIsListedAtItsName) {
  // The second compiler is optional on a machine, so the case is skipped there and does not fail.
  if (std::string(OTHER_COMPILER_EXE).empty())
    GTEST_SKIP() << "no other compiler on this system";
  const Ran ran =
      run(OTHER_COMPILER_EXE, {"--list", "--format", "json", "-Z", "unstable-options"}, kUnstable);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find(R"("name": "alpha", )"), std::string::npos) << ran.out;
  // Column 13 follows the 12 characters of "RUNNER_TEST(", and 18 is 13 plus the five letters of
  // the name.
  EXPECT_NE(ran.out.find(R"("start_line": 5, "start_col": 13, "end_line": 5, "end_col": 18 })"),
            std::string::npos)
      << ran.out;
}

}  // namespace

namespace {

// A reader that has gone away (`runner --list | head -1`) is an output
// error the runner reports, not a signal that silently ends it. The pipe's
// read end is closed before the runner starts, so its first write fails.
#if !defined(_WIN32)
TEST(RunnerE2e, ListingIntoAClosedPipeIsAnOutputError) {
  // Python is used to hand the runner a pipe nobody reads as its standard output. It starts
  // children with the default action for SIGPIPE, so the runner has to deal with the signal
  // itself. The script prints the runner's exit status and then its error stream.
  const char* script =
      "import os, subprocess, sys\n"
      "r, w = os.pipe()\n"
      "os.close(r)\n"
      "p = subprocess.run(sys.argv[1:], stdout=w, stderr=subprocess.PIPE)\n"
      "sys.stdout.write('%d\\n' % p.returncode + p.stderr.decode())\n";
  const Ran ran = run("/usr/bin/python3", {"-c", script, MANY_PASSING_EXE, "--list"});
  // This is the status of Python and only says that the script worked. The runner's own status is
  // the first line of the output; had SIGPIPE ended it, that line would read -13.
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "101\nerror: io error when listing tests: Broken pipe (os error 32)\n");
}
#endif

}  // namespace

namespace {

// A test that takes the process down is named on standard error, and the
// process still dies the way it would have: the status a shell sees stays.
// Sanitizers would report these crashes themselves and exit instead.
const Env kNoSanitizerHandlers = {
    {"ASAN_OPTIONS",
     "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"},
    {"UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"}};

// One way of crashing: the sample test to run, the words the runner must use for it, and how the
// process must end. Which number `ending` holds depends on the system, and expect_ended_by knows
// how to compare it.
struct CrashCase {
  const char* test;
  const char* what;
  // POSIX: the signal that ends the process; Windows: its exit code.
  long long ending;
};

#if defined(_WIN32)
constexpr long long kCrtFatalSignalCode = 3;
// The first two entries keep their places, because later cases use index 0 for SIGSEGV and index 1
// for SIGABRT. The codes of the processor's exceptions are cast to a signed type as the exit code
// is signed: 0xC0000005 is compared as -1073741819.
const CrashCase kCrashCases[] = {
    {"raises_sigsegv", "SIGSEGV (segmentation fault)", kCrtFatalSignalCode},
    {"raises_sigabrt", "SIGABRT (aborted)", kCrtFatalSignalCode},
    {"raises_sigfpe", "SIGFPE (floating-point exception)", kCrtFatalSignalCode},
    {"raises_sigill", "SIGILL (illegal instruction)", kCrtFatalSignalCode},
    {"writes_through_null", "EXCEPTION_ACCESS_VIOLATION (access violation)",
     static_cast<std::int32_t>(0xC0000005u)},
    {"divides_by_zero", "EXCEPTION_INT_DIVIDE_BY_ZERO (integer division by zero)",
     static_cast<std::int32_t>(0xC0000094u)},
    // No stack overflow: under Wine a thread that overflows its stack hangs
    // the process instead of raising EXCEPTION_STACK_OVERFLOW.
};
#else
// Later cases take index 0 for SIGSEGV and index 1 for SIGABRT, so new entries belong behind these
// two. The last three are real errors of the program and not raised signals, and they must be
// named in the same words as the raised ones.
const CrashCase kCrashCases[] = {
    {"raises_sigsegv", "SIGSEGV (segmentation fault)", SIGSEGV},
    {"raises_sigabrt", "SIGABRT (aborted)", SIGABRT},
    {"raises_sigbus", "SIGBUS (bus error)", SIGBUS},
    {"raises_sigfpe", "SIGFPE (floating-point exception)", SIGFPE},
    {"raises_sigill", "SIGILL (illegal instruction)", SIGILL},
    {"writes_through_null", "SIGSEGV (segmentation fault)", SIGSEGV},
    {"divides_by_zero", "SIGFPE (floating-point exception)", SIGFPE},
    {"overflows_the_stack", "SIGSEGV (segmentation fault)", SIGSEGV},
};
#endif

// On POSIX both values are checked: -1 says that there was no exit code, and the signal says why.
// A runner that caught the crash and then left by an ordinary exit would fail the first check even
// if its message were right.
void expect_ended_by(const Ran& ran, long long ending) {
#if defined(_WIN32)
  EXPECT_EQ(ran.status, ending);
#else
  EXPECT_EQ(ran.status, -1);
  EXPECT_EQ(ran.signal, ending);
#endif
}

TEST(RunnerE2e, ACrashingTestIsNamedAndTheProcessDiesOfItsCrash) {
  for (const CrashCase& crash : kCrashCases) {
    for (const char* capture : {"capture", "--no-capture"}) {
      std::vector<std::string> args = {"--exact", crash.test};
      // "capture" is only a label for the default mode and is never passed on. Both modes are
      // tried because the crash message has to reach the real error stream even while a test's
      // output is being captured.
      if (std::string_view(capture) == "--no-capture")
        args.emplace_back(capture);
      const Ran ran = run(CRASH_SAMPLES_EXE, args, kNoSanitizerHandlers);
      SCOPED_TRACE(std::string(crash.test) + " " + capture);
      EXPECT_NE(
          ran.err.find("error: test " + std::string(crash.test) + " crashed: " + crash.what + "\n"),
          std::string::npos)
          << ran.err;
      expect_ended_by(ran, crash.ending);
    }
  }
}

TEST(RunnerE2e, EveryTestRunningAtTheCrashIsNamedOnce) {
  // Two threads are needed. The bystander loops until the process ends and comes first by name, so
  // a single worker would never get to the crasher.
  const Ran ran = run(CRASH_SAMPLES_EXE, {"pair_", "--test-threads", "2"}, kNoSanitizerHandlers);
  const std::string crasher = "error: test pair_crasher crashed: SIGSEGV (segmentation fault)\n";
  const std::string bystander =
      "error: test pair_bystander crashed: SIGSEGV (segmentation fault)\n";
  for (const std::string& line : {crasher, bystander}) {
    const auto first = ran.err.find(line);
    EXPECT_NE(first, std::string::npos) << ran.err;
    // The second search begins one character behind the first find and must come up empty, which
    // makes the line appear exactly once for each test.
    EXPECT_EQ(ran.err.find(line, first + 1), std::string::npos) << ran.err;
  }
  expect_ended_by(ran, kCrashCases[0].ending);
}

// A failure that ends the process through std::terminate is reported like a
// caught one, the test's earlier output is kept, and then the process aborts.
TEST(RunnerE2e, AnUncatchableFailureIsReportedBeforeTheProcessAborts) {
  struct Case {
    const char* test;
    // The name in the panic line is that of the thread. A thread the test started itself has none
    // and is called "<unnamed>", but the crash line below must still name the test.
    const char* thread;
    const char* text;
  };
  const Case cases[] = {
      {"uncatchable_in_noexcept", "uncatchable_in_noexcept", "raised where nothing may escape"},
      {"uncatchable_on_plain_thread", "<unnamed>", "raised on a thread of the test's own"},
  };
  // std::terminate ends the process through abort, so both cases share the SIGABRT entry for the
  // wording and for the ending.
  const CrashCase& abort_case = kCrashCases[1];
  for (const Case& c : cases) {
    for (const bool capture : {true, false}) {
      std::vector<std::string> args = {"--exact", c.test};
      if (!capture)
        args.emplace_back("--no-capture");
      const Ran ran = run(CRASH_SAMPLES_EXE, args, kNoSanitizerHandlers);
      SCOPED_TRACE(std::string(c.test) + (capture ? " capture" : " --no-capture"));
      // The path before the file name is left open, which makes the pattern fit either separator,
      // and the line and column are left open too. The message itself must follow directly on the
      // next line.
      const std::regex report(
          "\nthread '" + std::string(c.thread) +
          "' \\([0-9]+\\) panicked at [^\n]*crash_samples\\.cpp:[0-9]+:[0-9]+:\n" + c.text + "\n");
      EXPECT_TRUE(std::regex_search(ran.err, report)) << ran.err;
      EXPECT_EQ(ran.err.find("could not be caught"), std::string::npos) << ran.err;
      // The test wrote this line before it failed and did not flush it. It must still arrive on
      // standard output in both modes, so the runner has to hand on captured or buffered text
      // before the process ends.
      EXPECT_NE(ran.out.find("written before the failure\n"), std::string::npos) << ran.out;
      EXPECT_NE(ran.err.find(std::string("error: test ") + c.test + " crashed: " + abort_case.what +
                             "\n"),
                std::string::npos)
          << ran.err;
      expect_ended_by(ran, abort_case.ending);
    }
  }
}

// JSON events leave as they happen: a crash keeps the lines already written.
TEST(RunnerE2e, JsonEventsBeforeACrashReachTheReader) {
  const Ran ran =
      run(CRASH_SAMPLES_EXE,
          {"stream_", "--test-threads", "1", "--format", "json", "-Z", "unstable-options"}, [] {
            Env env = kNoSanitizerHandlers;
            // Two environments are joined: the sanitizer settings, and the unlock setting that the
            // JSON format needs.
            env.insert(env.end(), kUnstable.begin(), kUnstable.end());
            return env;
          }());
  const auto lines = lines_of(ran.out);
  // One line for the start of the run, two for each of the two passing tests, and the start of the
  // third. The third has no result and the run has no closing event, as the crash comes in
  // between.
  ASSERT_EQ(lines.size(), 6u) << ran.out;
  EXPECT_EQ(lines[0], R"({ "type": "suite", "event": "started", "test_count": 3 })");
  EXPECT_EQ(lines[1], R"({ "type": "test", "event": "started", "name": "stream_1_passes" })");
  // Only the beginning is compared, so whatever may follow the outcome in the event does not
  // matter here.
  EXPECT_TRUE(lines[2].starts_with(R"({ "type": "test", "name": "stream_1_passes", "event": "ok")"))
      << lines[2];
  EXPECT_EQ(lines[3], R"({ "type": "test", "event": "started", "name": "stream_2_passes" })");
  EXPECT_TRUE(lines[4].starts_with(R"({ "type": "test", "name": "stream_2_passes", "event": "ok")"))
      << lines[4];
  EXPECT_EQ(lines[5], R"({ "type": "test", "event": "started", "name": "stream_3_crashes" })");
  expect_ended_by(ran, kCrashCases[0].ending);
}

}  // namespace

// ---- Sharding and Bazel's test protocol ------------------------------------

namespace {

// The names of the tests a pretty report shows as run, in report order.
// The names of the tests a run reported, sorted: with several threads the
// results arrive in the order the tests finish.
std::vector<std::string> tests_reported(const std::string& out) {
  // The name must be followed directly by " ... ", so the summary line is not taken for a test,
  // and neither is a line with a suffix such as " - should panic". The newline at the start is
  // part of the match and the one at the end is not, which leaves it for the next line.
  static const std::regex line("\ntest ([^ \n]+) \\.\\.\\. [a-zA-Z]+");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it)
    names.push_back((*it)[1].str());
  std::sort(names.begin(), names.end());
  return names;
}

std::string summary_line(std::size_t passed, std::size_t filtered_out) {
  // Stops before the run's duration, so it can be searched for in output that has not been
  // normalised.
  return "test result: ok. " + std::to_string(passed) + " passed; 0 failed; 0 ignored; " +
         "0 measured; " + std::to_string(filtered_out) + " filtered out;";
}

TEST(RunnerE2e, FourShardsRunEachSelectedTestOnce) {
  // "passing_1" selects passing_100 to passing_199; shuffling reorders each
  // shard but must not move a test into another one.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{},
        std::vector<std::string>{"--shuffle-seed", "7", "-Z", "unstable-options"}}) {
    // Counts for each name how many of the four shards ran it. It is filled across the inner loop
    // and judged after it, as no shard alone can show that tests are lost or run twice.
    std::map<std::string, int> runs;
    for (int index = 0; index < 4; ++index) {
      std::vector<std::string> args = {"passing_1"};
      args.insert(args.end(), extra.begin(), extra.end());
      const Ran ran = run(MANY_PASSING_EXE, args,
                          {{"RUNNER_ALLOW_UNSTABLE", "1"},
                           {"RUNNER_TOTAL_SHARDS", "4"},
                           {"RUNNER_SHARD_INDEX", std::to_string(index)}});
      ASSERT_EQ(ran.status, 0) << ran.err;
      const std::vector<std::string> names = tests_reported(ran.out);
      EXPECT_EQ(names.size(), 25u);
      // The 100 selected tests are split into four times 25. A shard reports the other 75 as
      // filtered out together with the 100 the filter removed, which gives 175.
      EXPECT_NE(ran.out.find(summary_line(25, 175)), std::string::npos) << ran.out;
      for (const std::string& name : names)
        ++runs[name];
    }
    // 100 different names in 4 times 25 results already rules out a test run twice; the loop below
    // then checks that they are the right ones. A name that never ran would be created there with
    // a count of 0 and fail.
    ASSERT_EQ(runs.size(), 100u);
    for (int i = 100; i < 200; ++i)
      EXPECT_EQ(runs["passing_" + std::to_string(i)], 1) << i;
  }
}

TEST(RunnerE2e, BadShardSettingsStopTheRunBeforeAnyTest) {
  struct Case {
    Env env;
    std::string message;
  };
  // The index counts from 0, so with two shards 2 is the first value out of range. Each message
  // names the variable that is wrong and, where it helps, the value it was checked against.
  const Case cases[] = {
      {{{"TEST_TOTAL_SHARDS", "x"}, {"TEST_SHARD_INDEX", "0"}},
       "\nTEST_TOTAL_SHARDS is `x`, should be a positive integer.\n"},
      {{{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "\nTEST_TOTAL_SHARDS is `0`, should be a positive integer.\n"},
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "\nTEST_SHARD_INDEX is `2`, should be below TEST_TOTAL_SHARDS (2).\n"},
      // The runner's own pair wins, so its mistake is the one reported.
      {{{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}, {"RUNNER_SHARD_INDEX", "0"}},
       "\nRUNNER_SHARD_INDEX is set but RUNNER_TOTAL_SHARDS is not; set both or neither.\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = run(MANY_PASSING_EXE, {}, c.env);
    EXPECT_EQ(ran.status, 101) << c.message;
    EXPECT_EQ(ran.out, "") << c.message;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
  }
}

TEST(RunnerE2e, TheRunnersOwnShardSettingsWinOverBazels) {
  const Ran ran = run(MANY_PASSING_EXE, {},
                      {{"TEST_TOTAL_SHARDS", "bad"},
                       {"TEST_SHARD_INDEX", "9"},
                       {"RUNNER_TOTAL_SHARDS", "100"},
                       {"RUNNER_SHARD_INDEX", "99"}});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Tests are dealt out in turn. With 100 shards, number 99 gets the tests at positions 99 and 199
  // counted from 0, which are passing_100 and passing_200. The unusable values of the other pair
  // are never complained about, because that pair is not used.
  EXPECT_EQ(tests_reported(ran.out), (std::vector<std::string>{"passing_100", "passing_200"}));
  EXPECT_NE(ran.out.find(summary_line(2, 198)), std::string::npos) << ran.out;
}

TEST(RunnerE2e, ListingsAreNotSharded) {
  // Shard 3 of 4 would hold only 50 tests, but a listing must show all 200.
  const Ran ran =
      run(MANY_PASSING_EXE, {"--list"}, {{"TEST_TOTAL_SHARDS", "4"}, {"TEST_SHARD_INDEX", "3"}});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("passing_001: test\n"), std::string::npos);
  EXPECT_NE(ran.out.find("\n200 tests, 0 benchmarks\n"), std::string::npos) << ran.out;
}

TEST(RunnerE2e, ShardStatusFileIsTouchedOnlyWhenSharding) {
  TempDir dir;
  const auto status = dir / "shard_status";
  const Env sharded = {{"TEST_SHARD_STATUS_FILE", platform::path_to_utf8(status)},
                       {"TEST_TOTAL_SHARDS", "3"},
                       {"TEST_SHARD_INDEX", "1"}};
  // Only the first entry, the file's name, is passed, so there is no sharding. This run has to
  // come first: after a sharded one the file would exist already and its absence could not be
  // checked.
  const Ran unsharded = run(MANY_PASSING_EXE, {"-q"}, {sharded[0]});
  EXPECT_EQ(unsharded.status, 0) << unsharded.err;
  EXPECT_FALSE(std::filesystem::exists(status));

  const Ran ran = run(MANY_PASSING_EXE, {"-q"}, sharded);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(status));
}

TEST(RunnerE2e, PrematureExitFileIsRemovedAtAnEndThroughTheEntryAndStaysAfterACrash) {
  TempDir dir;
  const auto marker = dir / "premature_exit";
  const Env env = {{"TEST_PREMATURE_EXIT_FILE", platform::path_to_utf8(marker)}};
  struct Case {
    // Each case ends in a different way but through the runner's own exit path, and all of them
    // must leave no file behind.
    std::vector<std::string> args;
    int status;
  };
  // A passing run, a failing one, a listing, a refused command line.
  const Case ends[] = {{{"--exact", "passes"}, 0},
                       {{"--exact", "fails_plain"}, 101},
                       {{"--list"}, 0},
                       {{"--bogus"}, 101}};
  for (const Case& c : ends) {
    const Ran ran = run_sample(c.args, env);
    EXPECT_EQ(ran.status, c.status) << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.args[0];
  }

  // The file a crash leaves behind shows it was there from the start.
  Env crash_env = kNoSanitizerHandlers;
  crash_env.push_back(env[0]);
  const Ran crashed = run(CRASH_SAMPLES_EXE, {"--exact", "raises_sigsegv"}, crash_env);
  // Not a fixed number, as the ending differs between systems: -1 here for a POSIX signal, an exit
  // code on Windows.
  EXPECT_NE(crashed.status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(marker));
}

#if !defined(_WIN32)
// The names of a JUnit file's test cases as an XML parser reads them, in
// file order and one space apart; the parser fails on a file that is not
// well-formed.
Ran junit_case_names(const std::filesystem::path& xml) {
  // Returns the whole result of the Python process, so the caller can check its status and show
  // the parser's message. print adds the newline that the expected texts end with.
  return run("/usr/bin/python3", {"-c",
                                  "import sys, xml.dom.minidom as m\n"
                                  "d = m.parse(sys.argv[1])\n"
                                  "print(' '.join(t.getAttribute('name') for t in "
                                  "d.getElementsByTagName('testcase')))\n",
                                  platform::path_to_utf8(xml)});
}
#endif

TEST(RunnerE2e, XmlOutputFileHoldsTheJUnitReportBesideTheConsoleReport) {
  TempDir dir;
  const auto xml = dir / "test.xml";
  const std::vector<std::string> args = {"--test-threads", "1", "passes"};
  // The same run without the setting, as the reference for the console output.
  const Ran plain = run_sample(args);
  // No unlock is given: this setting works without the unstable options, unlike
  // RUNNER_REPORT_FILE.
  const Ran ran = run_sample(args, {{"XML_OUTPUT_FILE", platform::path_to_utf8(xml)}});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(normalized(ran.out), normalized(plain.out));
  const std::string report = read_file(xml);
  EXPECT_EQ(report.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites>", 0), 0u)
      << report;
  for (const std::string& name : tests_reported(ran.out))
    EXPECT_NE(report.find("<testcase classname=\"global\" name=\"" + name + "\""),
              std::string::npos)
        << name << "\n"
        << report;
#if !defined(_WIN32)
  // Well-formed: an XML parser reads it whole.
  const Ran parsed = junit_case_names(xml);
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  // The names in file order, which with one worker is the order of the run. This also shows that
  // the file has no test case besides these three.
  EXPECT_EQ(parsed.out, "passes passes_printing passes_thread_printing\n");
#endif
}

// ---- Repeated runs ---------------------------------------------------------

Ran run_repeated(const std::string& repeat, std::vector<std::string> args) {
  // Adds both halves of the unlock, since RUNNER_REPEAT is refused without either. `repeat` is a
  // count or "until-fail:" and a count, and it is passed on unchecked.
  std::vector<std::string> all = {"-Zunstable-options"};
  all.insert(all.end(), args.begin(), args.end());
  return run(REPEAT_SAMPLES_EXE, all, {{"RUNNER_ALLOW_UNSTABLE", "1"}, {"RUNNER_REPEAT", repeat}});
}

TEST(RunnerE2e, RepeatSettingIsRefusedBeforeAnyTestWithoutUnstableOptionsOrACount) {
  const std::string gate =
      "error: the \"RUNNER_REPEAT\" setting is only accepted on the unstable channel of the "
      "toolchain with -Z unstable-options\n";
  struct Case {
    Env env;
    std::vector<std::string> args;
    std::string err;  // the whole of it, or a part after the panic line
  };
  const auto bad = [](const std::string& value) {
    return "\nRUNNER_REPEAT is `" + value +
           "`, should be COUNT or until-fail:COUNT with COUNT a number from 1 to 1000000000.\n";
  };
  // The first case has no unlock at all. The second has the environment half but no `-Z`, and
  // shows that a listing is refused as well. The other two are unlocked and fail on the value: 0
  // is below the smallest count, and "many" is not a number.
  const Case cases[] = {
      {{{"RUNNER_REPEAT", "3"}}, {}, gate},
      {{{"RUNNER_REPEAT", "3"}, {"RUNNER_ALLOW_UNSTABLE", "1"}}, {"--list"}, gate},
      {{{"RUNNER_REPEAT", "0"}, {"RUNNER_ALLOW_UNSTABLE", "1"}}, {"-Zunstable-options"}, bad("0")},
      {{{"RUNNER_REPEAT", "until-fail:many"}, {"RUNNER_ALLOW_UNSTABLE", "1"}},
       {"-Zunstable-options"},
       bad("until-fail:many")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.front().second);
    const Ran ran = run(REPEAT_SAMPLES_EXE, c.args, c.env);
    EXPECT_EQ(ran.status, 101);
    EXPECT_EQ(ran.out, "");  // not even the "running" line
    // The lock's message is the whole error stream. A bad value is reported below a line with a
    // thread id, so there only the fixed parts are looked for.
    if (c.err == gate) {
      EXPECT_EQ(ran.err, gate);
    } else {
      EXPECT_NE(ran.err.find("thread 'main' ("), std::string::npos) << ran.err;
      EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
    }
  }
}

TEST(RunnerE2e, RepeatRunsTheSelectionCountTimesAndTalliesTheFailures) {
  std::string failures = "\nfailures:\n";
  for (const char* k : {"1", "2", "3"}) {
    // Builds the report of one instance. The number after "#" belongs to the name both in the
    // heading and in the thread's name, and the backtrace note follows the first report only.
    failures += std::string("\n---- fails_always#") + k + " stdout ----\n\nthread 'fails_always#" +
                k + "' (TID) panicked at selftests/runner_e2e/repeat_samples.cpp:13:COL:\n" +
                "fails every time\n" + (k == std::string("1") ? kNote : "");
  }
  failures += "\n\nfailures:\n    fails_always#1\n    fails_always#2\n    fails_always#3\n";
  // The tally follows the usual summary.
  const std::string end =
      "\ntest result: FAILED. 3 passed; 3 failed; 0 ignored; 0 measured; 1 filtered out; "
      "finished in X.XXs\n\n"
      "fails_always: failed 3 of 3 runs (first at run 1)\n\n";
  struct Case {
    std::string format;
    std::string results;
  };
  // The whole selection runs once before the second round begins, so the two tests alternate. The
  // total is 2 tests times 3 runs, 6. In the terse format a failure takes a line of its own, and
  // the row of dots after it is closed with the count so far, except for the last one.
  const Case cases[] = {
      {"pretty",
       "test fails_always#1 ... FAILED\ntest steady#1 ... ok\n"
       "test fails_always#2 ... FAILED\ntest steady#2 ... ok\n"
       "test fails_always#3 ... FAILED\ntest steady#3 ... ok\n"},
      {"terse",
       "fails_always#1 --- FAILED\n. 2/6\nfails_always#2 --- FAILED\n. 4/6\n"
       "fails_always#3 --- FAILED\n."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Ran ran =
        run_repeated("3", {"--test-threads", "1", "--format", c.format, "--skip", "flaky"});
    EXPECT_EQ(ran.status, 101);
    EXPECT_EQ(normalized(ran.out),
              with_native_source_path("\nrunning 6 tests\n" + c.results + failures + end));
    EXPECT_EQ(ran.err, "");
  }
  // Without a failure there is no tally.
  const Ran passing = run_repeated("2", {"--test-threads", "2", "steady"});
  EXPECT_EQ(passing.status, 0);
  // The pattern asks for the end of the text right after the blank line below the summary, so a
  // tally printed there would keep it from matching.
  EXPECT_TRUE(std::regex_search(
      passing.out, std::regex("\ntest result: ok\\. 2 passed; 0 failed; 0 ignored; 0 measured; 2 "
                              "filtered out; finished in [0-9.]+s\n\n$")))
      << passing.out;
}

// The instances a run reported, in the order of their result lines.
std::vector<std::string> instance_results(const std::string& out) {
  // Takes only names with "#" and a number, together with the outcome. Unlike tests_reported it
  // keeps the order of the lines, which the serial case needs.
  static const std::regex line("\ntest ([^ \n]+#[0-9]+) \\.\\.\\. ([a-zA-Z]+)");
  std::vector<std::string> results;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it)
    results.push_back((*it)[1].str() + " " + (*it)[2].str());
  return results;
}

TEST(RunnerE2e, UntilFailStopsStartingInstancesAtTheFirstFailure) {
  // Serially the failing run is the last one.
  const Ran serial = run_repeated("until-fail:10", {"--test-threads", "1", "flaky"});
  EXPECT_EQ(serial.status, 101);
  // The sample counts the runs of its body within one process, and each child starts again from 0,
  // so run 3 always fails here. The seven runs still allowed by the limit of 10 must not appear.
  EXPECT_EQ(instance_results(serial.out),
            (std::vector<std::string>{"flaky_third_run#1 ok", "flaky_third_run#2 ok",
                                      "flaky_third_run#3 FAILED"}));
  // The tally speaks of 3 runs, the ones that ended, and not of the 10 that were asked for.
  EXPECT_NE(normalized(serial.out)
                .find("\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured; 2 "
                      "filtered out; finished in X.XXs\n\n"
                      "flaky_third_run: failed 1 of 3 runs (first at run 3)\n\n"),
            std::string::npos)
      << serial.out;

  // In parallel, the runs started before the failure was seen end; none
  // starts after it.
  const Ran events = run_repeated(
      "until-fail:50", {"--test-threads", "2", "--format", "json", "--exact", "flaky_third_run"});
  EXPECT_EQ(events.status, 101);
  // Names of instances that have started and not yet ended. It grows with each "started" event and
  // shrinks with each result, so it must be empty at the end.
  std::set<std::string> running;
  bool failure_seen = false;
  for (const std::string& line : lines_of(events.out)) {
    // The last argument turns exceptions off. A line that is not JSON gives a discarded value, and
    // the next check can then show the line itself.
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << "not JSON: " << line;
    if (event["type"] != "test")
      continue;
    const std::string name = event["name"];
    if (event["event"] == "started") {
      // One instance may still be running beside the failing one, so results after the failure are
      // allowed. A start after it is not.
      EXPECT_FALSE(failure_seen) << name << " started after the failure:\n" << events.out;
      running.insert(name);
      continue;
    }
    // erase returns 1 only for a name that is in the set, so a result without a start, or a second
    // result for one instance, fails here.
    EXPECT_EQ(running.erase(name), 1u) << name;
    failure_seen = failure_seen || event["event"] == "failed";
  }
  EXPECT_TRUE(failure_seen) << events.out;
  // The message is evaluated only when the expectation fails, and the set is then not empty, so
  // begin() can be read.
  EXPECT_TRUE(running.empty()) << "never finished: " << *running.begin();

  // The tally counts the runs that ended and names the one that failed.
  const Ran parallel = run_repeated("until-fail:50", {"--test-threads", "2", "flaky"});
  EXPECT_EQ(parallel.status, 101);
  const std::vector<std::string> results = instance_results(parallel.out);
  // 0 means "none yet", which is free to use because instances are numbered from 1. The number is
  // read from the output and not fixed at 3: with two workers, another instance may be the third
  // to begin its body.
  std::size_t failed_run = 0;
  std::set<std::size_t> runs;
  for (const std::string& result : results) {
    const std::size_t hash = result.find('#');
    // stoul reads the digits and stops at the blank, so "3 FAILED" gives 3.
    const std::size_t run = std::stoul(result.substr(hash + 1));
    runs.insert(run);
    if (result.find(" FAILED") != std::string::npos) {
      EXPECT_EQ(failed_run, 0u) << "more than one failure:\n" << parallel.out;
      failed_run = run;
    }
  }
  // Must hold before the largest number is read below, since it also ensures that the set of runs
  // is not empty.
  ASSERT_NE(failed_run, 0u) << parallel.out;
  // Runs 1 to R, each reported once.
  EXPECT_EQ(runs.size(), results.size());
  // With numbers that start at 1 and do not repeat, the largest equals the count only if there is
  // no gap: {1, 2, 3, 4} has 4 and 4, while {1, 2, 4} has 4 and 3.
  EXPECT_EQ(*runs.rbegin(), runs.size()) << parallel.out;
  EXPECT_NE(parallel.out.find("\nflaky_third_run: failed 1 of " + std::to_string(runs.size()) +
                              " runs (first at run " + std::to_string(failed_run) + ")\n\n"),
            std::string::npos)
      << parallel.out;
}

// Machine-read reports stay valid documents: each instance is a test of its
// own, and the counts add up to the instances that ran.
TEST(RunnerE2e, JsonAndJunitReportsOfARepeatedRunAreWellFormed) {
  TempDir dir;
  const auto xml = dir / "report.xml";
  // One run writes both formats at once, JSON to the console and JUnit to the file, so the two
  // reports describe the same instances.
  Env env = {{"RUNNER_ALLOW_UNSTABLE", "1"},
             {"RUNNER_REPEAT", "until-fail:10"},
             {"RUNNER_REPORT_FILE", "junit:" + platform::path_to_utf8(xml)}};
  const Ran ran = run(
      REPEAT_SAMPLES_EXE,
      {"-Zunstable-options", "--format", "json", "--test-threads", "1", "--skip", "fails_always"},
      env);
  EXPECT_EQ(ran.status, 101);
  std::vector<std::string> finished;
  nlohmann::json last;
  for (const std::string& line : lines_of(ran.out)) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(event.is_discarded()) << "not JSON: " << line;
    // The event is const, and reading a key of a const object requires that the key is there.
    // contains is therefore asked before "event" is read.
    if (event["type"] == "test" && event.contains("event") && event["event"] != "started")
      finished.push_back(event["name"].get<std::string>() + " " +
                         event["event"].get<std::string>());
    // After the loop this holds the last line of the output. The checks below expect it to be the
    // closing event of the run, so no tally in plain text may follow it.
    last = event;
  }
  // The failure of flaky_third_run#3 ends the run: steady#3 is next in the order and is never
  // started. That leaves 4 passed and 1 failed.
  EXPECT_EQ(finished,
            (std::vector<std::string>{"flaky_third_run#1 ok", "steady#1 ok", "flaky_third_run#2 ok",
                                      "steady#2 ok", "flaky_third_run#3 failed"}));
  EXPECT_EQ(last["type"], "suite");
  EXPECT_EQ(last["event"], "failed");
  EXPECT_EQ(last["passed"], 4);
  EXPECT_EQ(last["failed"], 1);
  const std::string report = read_file(xml);
  // 5 is the number of instances that ran, neither the 2 tests selected nor the 20 instances that
  // 10 full rounds would give.
  EXPECT_NE(report.find(R"(failures="1" tests="5" skipped="0")"), std::string::npos) << report;
#if !defined(_WIN32)
  const Ran parsed = junit_case_names(xml);
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "flaky_third_run#1 steady#1 flaky_third_run#2 steady#2 flaky_third_run#3\n");
#endif
}

}  // namespace
