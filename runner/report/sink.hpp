// What the run loop and list mode tell the reports: one event record per
// call. A run drives a list of sinks (the console report, the log file, a
// report written to a file), each seeing every event in the same order.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/records.hpp"

namespace runner {

struct RunStarted {
  std::size_t total = 0;
  std::optional<std::uint64_t> shuffle_seed;
};
struct TestStarted {
  const TestDescriptor& desc;
};
struct TestRunningLong {
  const TestDescriptor& desc;
  // How long it has been running: the run's long-running interval.
  std::chrono::milliseconds running_for;
};
struct TestFinished {
  const TestDescriptor& desc;
  const TestOutcome& outcome;
  std::optional<Duration> exec_time;
  const std::string& output;  // bytes, not necessarily UTF-8
};
struct RunFinished {
  const RunSummary& summary;
};

struct RunVerdict {
  IoStatus error;
  bool succeeded = false;
};

// The operations a run calls on each of its sinks, in this order.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual IoStatus run_started(const RunStarted& event) = 0;
  virtual IoStatus test_started(const TestStarted& event) = 0;
  virtual IoStatus test_running_long(const TestRunningLong& event) = 0;
  virtual IoStatus test_finished(const TestFinished& event) = 0;
  // succeeded is true exactly when the summary counts no failed test.
  virtual RunVerdict run_finished(const RunFinished& event) = 0;
};

// What a format's sink starts from: every event does nothing, and the run
// succeeded when the summary counts no failed test. A format overrides only
// the events it writes something for.
class ReportSinkBase : public ReportSink {
 public:
  IoStatus run_started(const RunStarted&) override { return {}; }
  IoStatus test_started(const TestStarted&) override { return {}; }
  IoStatus test_running_long(const TestRunningLong&) override { return {}; }
  IoStatus test_finished(const TestFinished&) override { return {}; }
  RunVerdict run_finished(const RunFinished& event) override {
    return {{}, event.summary.failed == 0};
  }
};

struct DiscoveryCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

struct DiscoveryStarted {};
struct TestDiscovered {
  const TestDescriptor& desc;
  std::string_view kind_word;  // "test" or "benchmark"
};
struct DiscoveryFinished {
  const DiscoveryCounts& counts;
};

// The operations list mode calls on each of its sinks.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual IoStatus discovery_started(const DiscoveryStarted& event) = 0;
  virtual IoStatus test_discovered(const TestDiscovered& event) = 0;
  virtual IoStatus discovery_finished(const DiscoveryFinished& event) = 0;
};

// The listing side of ReportSinkBase: every event does nothing.
class ListingSinkBase : public ListingSink {
 public:
  IoStatus discovery_started(const DiscoveryStarted&) override { return {}; }
  IoStatus test_discovered(const TestDiscovered&) override { return {}; }
  IoStatus discovery_finished(const DiscoveryFinished&) override { return {}; }
};

}  // namespace runner
