// A list of sinks seen as one: every event goes to each sink in the order
// they were added, and the first input/output error stops it there.
#pragma once

#include <memory>
#include <vector>

#include "runner/report/sink.hpp"

namespace runner {

class RunSinks final : public ReportSink {
 public:
  void add(std::unique_ptr<ReportSink> sink) { sinks_.push_back(std::move(sink)); }

  IoStatus run_started(const RunStarted& event) override;
  IoStatus test_started(const TestStarted& event) override;
  IoStatus test_running_long(const TestRunningLong& event) override;
  IoStatus test_finished(const TestFinished& event) override;
  // Succeeded when every sink says so.
  RunVerdict run_finished(const RunFinished& event) override;

 private:
  std::vector<std::unique_ptr<ReportSink>> sinks_;
};

class ListingSinks final : public ListingSink {
 public:
  // A sink the caller keeps.
  void add(ListingSink& sink) { sinks_.push_back(&sink); }
  // A sink the list keeps.
  void add(std::unique_ptr<ListingSink> sink);

  IoStatus discovery_started(const DiscoveryStarted& event) override;
  IoStatus test_discovered(const TestDiscovered& event) override;
  IoStatus discovery_finished(const DiscoveryFinished& event) override;

 private:
  std::vector<ListingSink*> sinks_;
  std::vector<std::unique_ptr<ListingSink>> owned_;
};

}  // namespace runner
