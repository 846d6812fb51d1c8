// The records that the runner's stages hand to each other: descriptors,
// outcomes, finished tests and the run summary (counts and metrics; the
// reports that list tests keep their own lists).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "runner/runner.hpp"

namespace runner {

using Duration = std::chrono::nanoseconds;

// A body either returns (success), returns a failure text, or raises.
using TestResult = std::optional<std::string>;

struct ExpectedFailure {
  using Kind = ExpectedFailureKind;
  Kind kind = Kind::No;
  std::string substring;  // only for YesWithMessage

  static ExpectedFailure no() { return {}; }
  static ExpectedFailure yes() { return {Kind::Yes, {}}; }
  static ExpectedFailure with_message(std::string s) {
    return {Kind::YesWithMessage, std::move(s)};
  }
};

struct PlainTest {
  std::function<TestResult()> run;
};
struct Benchmark {
  std::function<TestResult(Bencher&)> run;
};
// A benchmark run once like a test; made by the run's preparation only.
struct BenchmarkOnce {
  std::function<TestResult(Bencher&)> run;
};
using TestBody = std::variant<PlainTest, Benchmark, BenchmarkOnce>;

struct TestDescriptor {
  ExpectedFailure expected_failure;
  std::string name;
  std::string source_path;
  std::optional<std::string> ignore_message;
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;
  bool ignore = false;
  Kind test_kind = Kind::Unknown;
  TestBody body;
  // The index of the row, for a row of a table test.
  std::optional<std::size_t> table_row;

  bool is_benchmark() const { return std::holds_alternative<Benchmark>(body); }
};

// Per-iteration figures of a benchmark, in nanoseconds.
struct BenchSummary {
  double median = 0;
  double min = 0;
  double max = 0;
  double sum = 0;              // sum of the samples
  std::uint64_t mb_per_s = 0;  // throughput; 0 when not declared

  double spread() const { return max - min; }
};

struct TestOutcome {
  enum class Kind { Ok, Failed, FailedWithMessage, Ignored, Bench, TimeLimitExceeded };
  Kind kind = Kind::Ok;
  std::string message;  // FailedWithMessage only
  BenchSummary bench;   // Bench only

  static TestOutcome ok() { return {}; }
  static TestOutcome failed() { return {Kind::Failed, {}, {}}; }
  static TestOutcome failed_with_message(std::string m) {
    return {Kind::FailedWithMessage, std::move(m), {}};
  }
  static TestOutcome ignored() { return {Kind::Ignored, {}, {}}; }
  static TestOutcome bench_result(BenchSummary s) { return {Kind::Bench, {}, s}; }
  static TestOutcome time_limit_exceeded() { return {Kind::TimeLimitExceeded, {}, {}}; }

  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
};

// What a worker hands to the run loop, once per started test. The
// descriptor is the run's own, which outlives the run's every use of it:
// results and summaries point at it rather than copy it.
struct FinishedTest {
  std::size_t test_number = 0;
  const TestDescriptor* desc = nullptr;
  TestOutcome outcome;
  std::optional<Duration> exec_time;
  std::string output;  // bytes, not necessarily UTF-8
};

// The runs of one repeated test: how many of its instances finished, how
// many failed, and the lowest run number K (of NAME#K) that failed.
struct RepeatTally {
  const TestDescriptor* test = nullptr;  // the test itself, not an instance
  std::size_t runs = 0;
  std::size_t failures = 0;
  std::size_t first_failed_run = 0;  // 0 while none failed
};

struct RunSummary {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t filtered_out = 0;
  std::size_t measured = 0;
  std::optional<Duration> exec_time;
  std::map<std::string, std::pair<double, double>> metrics;  // name -> (median, spread)
  // One per repeated test, in the order of the run; empty without repetition.
  std::vector<RepeatTally> repeat_tallies;

  // passed + failed + ignored + measured == total (checked unless fail-fast).
  bool invariant_holds() const { return passed + failed + ignored + measured == total; }
};

// Success (no error code) or the input/output error that stopped an
// operation, with the path of the file it concerns when the runner opened
// that file itself (a report file, the log file); empty for the console.
class IoStatus {
 public:
  IoStatus() = default;
  // Implicit: most errors come from the console stream, which has no path.
  IoStatus(std::error_code code) : code_(code) {}
  IoStatus(std::error_code code, std::string path) : code_(code), path_(std::move(path)) {}

  explicit operator bool() const { return static_cast<bool>(code_); }
  const std::error_code& code() const { return code_; }
  const std::string& path() const { return path_; }
  bool operator==(const IoStatus&) const = default;

 private:
  std::error_code code_;
  std::string path_;
};

// The diagnostic rendering of an input/output error after
// "error: io error when listing tests: ": the file's path and ": " first
// when the error has one.
std::string describe_io_error(const IoStatus& error);

}  // namespace runner
